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

# Runs the program with its report thrown away.
silently() { "$quillbyte" "$@" > /dev/null; }

# GNU conventions: short options bundled, '-' for standard input, @FILE.
expect_exit 0 "" -r -z -a 16 -m split.obj "$src"
mv run/split.obj split.obj
for form in "-rz -a16" "-rza16" "-zra 16"; do
  # shellcheck disable=SC2086
  expect_exit 0 "" $form -m split.obj "$src"
  cmp -s run/split.obj split.obj || fail "'$form' gives another module than -r -z -a 16"
done
expect_exit 2 "unknown option '-y'" -ry "$src"
expect_exit 2 "option '-a' needs a value" -ra
expect_exit 2 "unknown target ''" -t '' "$src"
expect_exit 2 "takes no value" --read-only=yes "$src"
rm -rf run && mkdir run
(cd run && printf 'piped in' | "$quillbyte" -t x86_64-linux - > ../out.txt 2> ../err.txt) || fail "'-': $(cat err.txt)"
[[ $(ls run | tr '\n' ' ') == "stdin.h stdin.o " ]] || fail "'-' wrote $(ls run)"
grep -q '#define stdin_size 8u' run/stdin.h || fail "'-': header $(cat run/stdin.h)"
expect_exit 2 "standard input" - -
printf '%s\n' -m at.obj "-l 'spaced label'" > args.txt
expect_exit 1 "'spaced label'" -t x86_64-linux "@$work/args.txt" "$src"
printf '%s\r\n' -m at.obj "\"$src\"" > args.txt
expect_exit 0 "" "@$work/args.txt"
[[ -f run/at.obj && -f run/at.inc ]] || fail "@FILE: have $(ls run)"
expect_exit 2 "cannot read argument file" "@$work/no-such-args.txt"

# Help and version that cannot be written are failures; help fits 80 columns.
for option in --help --version; do
  "$quillbyte" $option > /dev/full 2> err.txt
  status=$?
  [[ $status == 1 ]] || fail "$option to a full disk: exit $status"
  grep -q "^quillbyte: cannot write" err.txt || fail "$option to a full disk: '$(cat err.txt)'"
done
"$quillbyte" --help > help.txt
wide=$(awk 'length($0) > 79' help.txt)
[[ -z $wide ]] || fail "help lines wider than 79 columns: $wide"

# -q prints nothing on success, but still warnings and errors.
expect_exit 0 "warning" -q -l 1_bin "$src"
[[ ! -s out.txt ]] || fail "-q printed '$(cat out.txt)'"

# Names that C cannot declare: no header or NASM include is written for them,
# and the message says which -l would do. Keywords and look-alikes included.
while IFS='|' read -r label why suggestion; do
  expect_exit 1 "$why" -t x86_64-linux -l "$label" "$src"
  grep -qF -- "(-l $suggestion)" err.txt || fail "label '$label': no '-l $suggestion' in '$(cat err.txt)'"
done <<CASES
int|is a C or C++ keyword|int_
while|is a C or C++ keyword|while_
_Bool|is a C or C++ keyword|_Bool_
class|is a C or C++ keyword|class_
1abc|starts with a digit|_1abc
a-b|holds '-'|a_b
a b|holds ' '|a_b
a.b|holds '.'|a_b
$(printf 'bad\xffbyte')|holds the byte 0xFF|bad_byte
$(printf 'rtl\u202eo')|holds '$(printf '\u202e')'|rtl___o
CASES
expect_exit 1 "C name" --nasm x.asm -l a-b "$src"
for label in main __data _Data; do
  expect_exit 0 "warning: the label '$label'" -t x86_64-linux -l "$label" "$src"
done

# Include guards keep case: two labels that differ only in case can be
# included together.
rm -rf guards && mkdir guards
(cd guards && silently -t x86_64-linux -l ab "$src" && silently -t x86_64-linux -l AB "$src") ||
  fail "guards: the runs failed"
printf '#include "ab.h"\n#include "AB.h"\nunsigned long both = ab_size + AB_size;\n' > guards/both.c
gcc -c -o guards/both.o guards/both.c 2> err.txt || fail "headers for 'ab' and 'AB' clash: $(cat err.txt)"

# Two names of one file among the outputs are refused; they never wait on
# each other or replace each other.
mkdir -p run/sub
for args in "-m h.obj -H ./h.inc" "-m h.obj --nasm ./h.inc" "-m sub/i.obj -H sub//i.inc" \
            "-m h.obj -H $work/run/h.inc"; do
  rm -f run/*.obj run/*.inc
  # shellcheck disable=SC2086
  (cd run && timeout 20 "$quillbyte" $args "$src" > ../out.txt 2> ../err.txt)
  status=$?
  [[ $status == 1 ]] || fail "$args: exit $status ($(cat err.txt))"
  grep -q "name the same file" err.txt || fail "$args: '$(cat err.txt)'"
done
for args in "-m h.obj -H ./h.h" "-m sub/i.obj -H sub//i.h" "-m h.obj -H $work/run/h.h"; do
  # shellcheck disable=SC2086
  (cd run && timeout 20 "$quillbyte" $args "$src" > /dev/null 2> ../err.txt)
  status=$?
  [[ $status == 0 ]] || fail "$args: exit $status (124: it hung) $(cat err.txt)"
done

# A replacing file keeps the earlier file's read and write permissions only;
# a replaced link gives a new file with the usual permissions.
rm -rf modes && mkdir modes
umask 022
for mode in 4755 2775 1666 600 640; do
  rm -f modes/m.obj && printf 'OLD' > modes/m.obj && chmod "$mode" modes/m.obj
  (cd modes && silently --no-include -m m.obj -l m "$src") || fail "mode $mode: run failed"
  want=$(printf '%o' $((8#$mode & 8#777)))
  have=$(stat -c %a modes/m.obj)
  [[ $have == "$want" ]] || fail "replacing a file of mode $mode gave $have, want $want"
done
printf 'TARGET' > modes/target.bin && chmod 4755 modes/target.bin
rm -f modes/m.obj && ln -s target.bin modes/m.obj
(cd modes && silently --no-include -m m.obj -l m "$src") || fail "link: run failed"
[[ ! -L modes/m.obj && $(stat -c %a modes/m.obj) == 644 ]] ||
  fail "a replaced link gave mode $(stat -c %a modes/m.obj)"
[[ $(cat modes/target.bin) == TARGET && $(stat -c %a modes/target.bin) == 4755 ]] ||
  fail "the file a link pointed to was changed"

# Texts that come out the same are left as they are (build tools then see no
# change); the module is always written.
rm -rf same && mkdir same
printf 'first' > same/a.bin
(cd same && silently -t x86_64-linux -l a a.bin) || fail "unchanged: first run"
header=$(stat -c %i same/a.h)
module=$(stat -c %i same/a.o)
printf 'other' > same/a.bin
(cd same && "$quillbyte" -t x86_64-linux -l a a.bin > ../out.txt) || fail "unchanged: second run"
[[ $(stat -c %i same/a.h) == "$header" ]] || fail "an unchanged header was written again"
[[ $(stat -c %i same/a.o) != "$module" ]] || fail "the module was not written again"
grep -q "^Header file 'a.h' written to disk" out.txt || fail "unchanged: report $(cat out.txt)"
printf 'longer!' > same/a.bin
(cd same && silently -t x86_64-linux -l a a.bin) || fail "unchanged: third run"
grep -q 'a_size 7u' same/a.h || fail "a changed header was kept: $(cat same/a.h)"
[[ $(ls same | tr '\n' ' ') == "a.bin a.h a.o " ]] || fail "unchanged: left $(ls same)"

if ((failures > 0)); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all command-line checks passed"
