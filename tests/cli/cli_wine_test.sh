#!/usr/bin/env bash
# The Windows command-line program under Wine, on what only Windows has:
# names outside any code page handled exactly (no look-alike embedded, no
# fullwidth solidus taken for a folder separator), the read-only attribute,
# Ctrl-C removing the run's temporary file, device names, names Windows
# would change, lists of names with backslashes, and two runs at once.
#   cli_wine_test.sh QUILLBYTE-CLI.EXE
set -uo pipefail
exe=$1
work=$(mktemp -d)
writer=
cleanup() {
  [[ -n $writer ]] && kill "$writer" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
mkdir "$work/run"
cd "$work/run"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
quillbyte() { wine "$exe" "$@" > ../out.txt 2> ../err.txt; }
# The data bytes of a module, from its one section.
data_of() {
  local size offset
  size=$(od -An -tu4 -j36 -N4 "$1" | tr -d ' ')
  offset=$(od -An -tu4 -j40 -N4 "$1" | tr -d ' ')
  tail -c +$((offset + 1)) "$1" | head -c "$size"
}

printf 'japanese' > データ.bin
printf 'fullwidth' > ａ.bin
printf 'plain' > a.bin

quillbyte データ.bin || fail "データ.bin: $(cat ../err.txt)"
[[ $(data_of データ_bin.obj) == japanese ]] || fail "データ.bin: module holds '$(data_of データ_bin.obj)'"
grep -q "^Module file 'データ_bin.obj' written to disk" ../out.txt || fail "report: $(cat ../out.txt)"
grep -q "^EXTERNDEF データ_bin:DWORD" データ_bin.inc || fail "include: $(cat データ_bin.inc)"

quillbyte -m wide.obj -l wide ａ.bin || fail "ａ.bin: $(cat ../err.txt)"
[[ $(data_of wide.obj) == fullwidth ]] || fail "ａ.bin embedded '$(data_of wide.obj)', a look-alike"

quillbyte -m "..／x.obj" -l x a.bin || fail "..／x.obj: $(cat ../err.txt)"
[[ -f "..／x.obj" && -f "..／x.inc" ]] || fail "..／x.obj: have $(ls -A)"
[[ ! -e ../x.obj && ! -e ../x.inc ]] || fail "..／x.obj was written into the parent folder"

# The read-only attribute (Wine's view of a file without write permission):
# refused, and the folder stays as it was, no hidden copy left in it.
printf 'OLD' > ro.obj
chmod 444 ro.obj
before=$(ls -A | sort)
quillbyte -m ro.obj -l ro a.bin && fail "a read-only module was replaced"
grep -q "^quillbyte-cli: cannot replace 'ro.obj': the file is read-only" ../err.txt ||
  fail "read-only: $(cat ../err.txt)"
[[ $(cat ro.obj) == OLD && $(ls -A | sort) == "$before" ]] || fail "read-only: folder changed: $(ls -A)"

mkdir dir.obj
quillbyte -m dir.obj -l d a.bin && fail "a folder at the module name was replaced"
grep -q "it is a folder" ../err.txt || fail "folder: $(cat ../err.txt)"

# Names from a list as they stand, backslashes and names outside any code
# page too, from a file and from standard input (no CR LF or code page
# conversion on the way); in a response file a backslash is doubled.
mkdir listed
printf 'listed' > listed/データ.bin
printf 'listed\\データ.bin\r\n' > list.txt
printf '"listed\\\\データ.bin"' > args.rsp
while IFS='|' read -r module args; do
  read -r -a words <<< "$args"
  wine "$exe" -m "$module" -l "${module%.obj}" "${words[@]}" < list.txt > ../out.txt 2> ../err.txt ||
    fail "$args: $(cat ../err.txt)"
  [[ -f $module && $(data_of "$module") == listed ]] || fail "$args: module holds '$(data_of "$module")'"
done <<CASES
file_list.obj|--files-from list.txt
piped_list.obj|--files-from -
response.obj|@args.rsp
CASES

# Ctrl-C (Wine turns SIGINT into the console's Ctrl-C) while the source, a
# pipe, still delivers: the temporary module goes, the earlier one stays.
mkfifo source.fifo
printf 'OLD MODULE' > m.obj
(head -c 50000 /dev/zero; sleep 60) > source.fifo &
writer=$!
wine "$exe" -m m.obj -l m source.fifo > /dev/null 2>&1 &
run=$!
temporary=
for _ in $(seq 200); do
  temporary=$(find . -name 'm.obj.*.tmp' -size +49999c | head -1)
  [[ -n $temporary ]] && break
  sleep 0.05
done
[[ -n $temporary ]] || fail "no temporary module appeared: $(ls -A)"
pkill -INT -f "quillbyte-cli.exe -m m.obj" || fail "the run under Wine was not found"
wait "$run"
ctrl_c_status=$?
kill "$writer" 2>/dev/null
wait "$writer" 2>/dev/null
writer=
[[ -z $(find . -name 'm.obj.*') ]] || fail "Ctrl-C left $(find . -name 'm.obj.*')"
[[ $(cat m.obj) == "OLD MODULE" ]] || fail "Ctrl-C changed the earlier module"

# Ctrl-C ends the run with a failure status, as Windows programs end on it.
[[ $ctrl_c_status != 0 ]] || fail "Ctrl-C ended the run with exit status 0"

# Names of devices: a source so named is read as the file it is, never as the
# device; such an output name is refused, as are names Windows would store
# under another spelling (a trailing dot or blank).
printf 'eight by' > nul.txt
printf 'auxiliary' > aux.bin
quillbyte -m n.obj -l nul_txt nul.txt || fail "nul.txt: $(cat ../err.txt)"
[[ $(data_of n.obj) == "eight by" ]] || fail "nul.txt embedded '$(data_of n.obj)'"
timeout 60 wine "$exe" -m x.obj -l aux_bin aux.bin > ../out.txt 2> ../err.txt || fail "aux.bin: $(cat ../err.txt)"
[[ $(data_of x.obj) == auxiliary ]] || fail "aux.bin embedded '$(data_of x.obj)'"
before=$(ls -A | sort)
while IFS='|' read -r module why; do
  quillbyte -m "$module" -l x a.bin && fail "'$module' was written"
  grep -q "^quillbyte-cli: cannot write '$module': .*$why" ../err.txt || fail "'$module': $(cat ../err.txt)"
done <<CASES
con.obj|name of a device
COM1.x.obj|name of a device
sub/NUL|name of a device
tr.obj.|drop the dot
sp.obj |drop the blank
CASES
[[ $(ls -A | sort) == "$before" ]] || fail "refused names changed the folder: $(ls -A)"

# Two names that differ only in case are one file on Windows.
quillbyte -m y2.obj -l y2 -H Y2.INC a.bin && fail "Y2.INC beside y2.inc was written"
grep -q "name the same file" ../err.txt || fail "Y2.INC: $(cat ../err.txt)"

# Two runs writing the same names at once take turns: every run succeeds and
# nothing is left beside the files.
mkdir race && cd race
head -c 3000 /dev/urandom > a.bin
head -c 5000 /dev/urandom > b.bin
failed=0
for round in $(seq 12); do
  wine "$exe" -m d.obj -l d a.bin > /dev/null 2> err-a.txt &
  first=$!
  wine "$exe" -m d.obj -l d b.bin > /dev/null 2> err-b.txt &
  second=$!
  wait "$first" || { failed=$((failed + 1)); echo "round $round: $(cat err-a.txt)"; }
  wait "$second" || { failed=$((failed + 1)); echo "round $round: $(cat err-b.txt)"; }
  size=$(od -An -tu4 -j36 -N4 d.obj | tr -d ' ')
  grep -q "^ln_d equ <$size>" d.inc || fail "round $round: module of $size bytes beside '$(grep '^ln_' d.inc)'"
done
((failed == 0)) || fail "$failed of 24 concurrent runs failed"
[[ $(ls -A | sort | tr '\n' ' ') == "a.bin b.bin d.inc d.obj err-a.txt err-b.txt " ]] ||
  fail "concurrent runs left: $(ls -A)"
cd ..

if ((failures > 0)); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all Windows command-line checks passed"
