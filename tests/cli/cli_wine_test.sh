#!/usr/bin/env bash
# The Windows command-line program under Wine, on what only Windows has:
# names outside any code page handled exactly (no look-alike embedded, no
# fullwidth solidus taken for a folder separator), the read-only attribute,
# and Ctrl-C removing the run's temporary file.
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
grep -q "^quillbyte: cannot replace 'ro.obj': the file is read-only" ../err.txt ||
  fail "read-only: $(cat ../err.txt)"
[[ $(cat ro.obj) == OLD && $(ls -A | sort) == "$before" ]] || fail "read-only: folder changed: $(ls -A)"

mkdir dir.obj
quillbyte -m dir.obj -l d a.bin && fail "a folder at the module name was replaced"
grep -q "it is a folder" ../err.txt || fail "folder: $(cat ../err.txt)"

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
kill "$writer" 2>/dev/null
wait "$writer" 2>/dev/null
writer=
[[ -z $(find . -name 'm.obj.*') ]] || fail "Ctrl-C left $(find . -name 'm.obj.*')"
[[ $(cat m.obj) == "OLD MODULE" ]] || fail "Ctrl-C changed the earlier module"

if ((failures > 0)); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all Windows command-line checks passed"
