#!/usr/bin/env bash
# The command-line program as a build script uses it: exit codes, messages,
# default names, the target folder, and that failures write nothing.
#   cli_test.sh QUILLBYTE
set -uo pipefail
quillbyte=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# expect_exit WANT_CODE STDERR_PATTERN ARGS...: runs in an empty folder "run".
expect_exit() {
  local want=$1 pattern=$2
  shift 2
  rm -rf run && mkdir run
  (cd run && "$quillbyte" "$@" > ../out.txt 2> ../err.txt)
  local have=$?
  [[ $have == "$want" ]] || fail "quillbyte $*: exit $have, want $want ($(cat err.txt))"
  if [[ -n $pattern ]]; then
    grep -q -- "$pattern" err.txt || fail "quillbyte $*: stderr '$(cat err.txt)' lacks '$pattern'"
  fi
  if [[ $want != 0 ]]; then
    [[ -z $(ls -A run) ]] || fail "quillbyte $*: failed but wrote $(ls -A run)"
    [[ $(grep -c '^quillbyte: ' err.txt) -ge 1 ]] || fail "quillbyte $*: no 'quillbyte: ' line on stderr"
  fi
}

mkdir -p "data dir.v2"
printf 'hello' > "data dir.v2/my pic.old.bmp"
src="$work/data dir.v2/my pic.old.bmp"

# Usage errors exit 2 with a hint; other failures exit 1.
expect_exit 2 "unknown option" --bogus "$src"
expect_exit 2 "alignment '3'" -a 3 "$src"
expect_exit 2 "alignment '016'" --align=016 "$src"
expect_exit 2 "no SOURCE" -a 8
expect_exit 2 "needs a value" "$src" -m
expect_exit 1 "missing.bin" "$work/missing.bin"
expect_exit 1 "folder" "$work/data dir.v2"
expect_exit 1 "no module name" -m "" "$src"
expect_exit 1 "control character" -l $'two\nlines' "$src"
expect_exit 1 "cannot write into folder" -C "$work/nowhere" "$src"
expect_exit 0 "" --help
grep -q -- '--directory DIR' out.txt || fail "--help does not list the options"
expect_exit 0 "" --version
grep -q '^quillbyte [0-9]' out.txt || fail "--version printed '$(cat out.txt)'"

# Default names come from the file name after the last separator.
expect_exit 0 "" "$src"
[[ -f run/my_pic_old_bmp.obj && -f run/my_pic_old_bmp.inc ]] || fail "default names: have $(ls run)"
printf 'Raw data size : 5 bytes\nModule written with 4 byte alignment\nInclude file '\''my_pic_old_bmp.inc'\'' written to disk\nModule file '\''my_pic_old_bmp.obj'\'' written to disk\n' > want.txt
cmp -s out.txt want.txt || fail "report lines: $(cat out.txt)"
grep -q 'EXTERNDEF my_pic_old_bmp:DWORD' run/my_pic_old_bmp.inc || fail "include file label"

# Every option form; -C takes a relative SOURCE from where we started.
mkdir -p target
for form in "-m M.OBJ -l lab -a 64 -C target" "--module M.OBJ --label lab --align 64 --directory target" \
            "--module=M.OBJ --label=lab --align=64 --directory=target" "-mM.OBJ -llab -a64 -Ctarget"; do
  rm -f target/*
  # shellcheck disable=SC2086
  "$quillbyte" $form "data dir.v2/my pic.old.bmp" > out.txt 2> err.txt || fail "$form: $(cat err.txt)"
  [[ -f target/M.OBJ && -f target/m.inc ]] || fail "$form: target holds $(ls target)"
  grep -q 'Module written with 64 byte alignment' out.txt || fail "$form: $(cat out.txt)"
  [[ $(od -An -tx1 -j56 -N4 target/M.OBJ | tr -d ' \n') == 400070c0 ]] || fail "$form: alignment flag"
done

# A source that cannot be mapped (a pipe) gives the same module as the file.
head -c 70000 /dev/urandom > piped.bin
"$quillbyte" -m file.obj -l p piped.bin > /dev/null 2> err.txt || fail "file source: $(cat err.txt)"
cat piped.bin | "$quillbyte" -m pipe.obj -l p /dev/stdin > /dev/null 2> err.txt || fail "pipe: $(cat err.txt)"
cmp -s file.obj pipe.obj || fail "a piped source gives another module than the file"

# A failed run keeps the files of an earlier one as they were.
printf 'OLD' > target/M.OBJ
printf 'OLD' > target/m.inc
"$quillbyte" -m M.OBJ -C target "$work/missing.bin" 2> err.txt && fail "missing source succeeded"
[[ $(cat target/M.OBJ target/m.inc) == OLDOLD ]] || fail "earlier files changed by a failed run"
[[ $(ls target | wc -l) == 2 ]] || fail "leftovers: $(ls target)"

# Names and labels: control characters and blank labels are refused, and the
# message shows a control character escaped, never raw.
expect_exit 1 "control character" -m $'two\nlines.obj' "$src"
expect_exit 1 "control character" -l $'del\x7f' "$src"
expect_exit 1 "no label" -l '   ' "$src"
expect_exit 1 'two\\x0Alines' -l $'two\nlines' "$src"
[[ $(grep -c . err.txt) == 1 ]] || fail "a raw line break reached the message: $(cat err.txt)"

# A label that MASM-syntax assemblers refuse is written all the same, with a warning.
expect_exit 0 "warning: .*1_bin" -l 1_bin "$src"
[[ -f run/1_bin.obj ]] || fail "a label with a warning was not written"
expect_exit 0 "" -l picture_bmp "$src"
[[ ! -s err.txt ]] || fail "a good label warned: $(cat err.txt)"

# The report cannot be written: said on stderr, and the exit code says so.
(cd run && "$quillbyte" "$src" > /dev/full 2> ../err.txt)
status=$?
[[ $status != 0 ]] || fail "a report written to /dev/full exited 0"
grep -q '^quillbyte: cannot write the report' err.txt || fail "/dev/full: stderr '$(cat err.txt)'"

# -C with a relative SOURCE from a folder that no longer exists is an error,
# not a look-up inside the target folder.
mkdir -p gone target2
printf 'decoy' > target2/decoy.bin
(cd gone && rmdir ../gone && "$quillbyte" -C ../target2 decoy.bin > ../out.txt 2> ../err.txt)
status=$?
[[ $status == 1 ]] || fail "-C from a vanished folder: exit $status ($(cat err.txt))"
[[ ! -e target2/decoy_bin.obj ]] || fail "-C from a vanished folder embedded a file inside DIR"

# Several sources: each its own unit with its own names; one failure does not
# stop the others, and the exit code reports it.
rm -rf multi && mkdir multi
printf 'one' > multi/one.txt
printf 'three' > multi/three.txt
(cd multi && "$quillbyte" one.txt missing.txt three.txt > ../out.txt 2> ../err.txt)
status=$?
[[ $status == 1 ]] || fail "several sources with one missing: exit $status"
[[ -f multi/one_txt.obj && -f multi/three_txt.obj && -f multi/three_txt.inc ]] ||
  fail "several sources: have $(ls multi)"
[[ $(grep -c '^quillbyte: .*missing.txt' err.txt) == 1 ]] || fail "several sources: $(cat err.txt)"
[[ $(grep -c '^Raw data size' out.txt) == 2 ]] || fail "several sources: report $(cat out.txt)"
# Two sources with the same derived names: the second is left out, never
# replacing what the first wrote in the same run.
mkdir -p multi/other
printf 'first' > multi/same.bin
printf 'second!' > multi/other/same.bin
printf 'third' > multi/SAME.BIN
(cd multi && "$quillbyte" same.bin other/same.bin SAME.BIN > ../out.txt 2> ../err.txt)
status=$?
[[ $status == 1 ]] || fail "same derived names: exit $status"
grep -q "^quillbyte: 'same_bin.inc' was written for 'same.bin' in this run already; 'other/same.bin'" err.txt ||
  fail "same derived names: $(cat err.txt)"
grep -q "ln_same_bin equ <5>" multi/same_bin.inc || fail "the second source replaced the first"
grep -q "ln_SAME_BIN equ <5>" multi/same_bin.inc && fail "SAME.BIN replaced the include file of same.bin"
grep -q "^quillbyte: 'same_bin.inc' was written for 'same.bin' in this run already; 'SAME.BIN'" err.txt ||
  fail "an include name shared after lower-casing: $(cat err.txt)"
for option in "-m x.obj" "-l x" "-H x.h" "--nasm x.asm"; do
  # shellcheck disable=SC2086
  expect_exit 2 "several SOURCEs" $option "$src" "$src"
done

# A Linux target writes LABEL.o and LABEL.h and reports every file.
expect_exit 0 "" -t x86_64-linux --nasm data.asm "$src"
[[ $(ls run | sort | tr '\n' ' ') == "data.asm my_pic_old_bmp.h my_pic_old_bmp.o " ]] ||
  fail "x86_64-linux: have $(ls run)"
grep -q "^Header file 'my_pic_old_bmp.h' written to disk$" out.txt || fail "header line: $(cat out.txt)"
grep -q "^NASM include file 'data.asm' written to disk$" out.txt || fail "NASM line: $(cat out.txt)"
expect_exit 2 "unknown target 'vax-vms'" -t vax-vms "$src"
expect_exit 1 "i386-windows" -t x86_64-windows --safeseh "$src"

if ((failures > 0)); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all command-line checks passed"
