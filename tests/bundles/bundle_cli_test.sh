#!/usr/bin/env bash
# The command line's bundle mode as a build script uses it: the report, the
# default names, arguments from response files, and the errors that must
# leave the folder as it was.
#   bundle_cli_test.sh QUILLBYTE
set -uo pipefail
quillbyte=$1
work=$(mktemp -d)
trap 'chmod -R u+rwx "$work" 2>/dev/null; rm -rf "$work"' EXIT
cd "$work"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

mkdir -p tree/img "tree/sub dir" other/img
printf 'logo' > tree/img/logo.png
printf 'hello' > "tree/sub dir/hello world.txt"
printf '.' > tree/.hidden
printf 'other' > other/img/logo.png

# expect_exit WANT_CODE STDERR_PATTERN ARGS...: runs in the folder "run",
# which holds an earlier header; a failure must leave it as it was.
expect_exit() {
  local want=$1 pattern=$2
  shift 2
  rm -rf run && mkdir run && printf 'earlier' > run/assets.h
  (cd run && "$quillbyte" "$@" > ../out.txt 2> ../err.txt)
  local have=$?
  [[ $have == "$want" ]] || fail "quillbyte $*: exit $have, want $want ($(cat err.txt))"
  if [[ -n $pattern ]]; then
    grep -q -- "$pattern" err.txt || fail "quillbyte $*: stderr '$(cat err.txt)' lacks '$pattern'"
  fi
  if [[ $want != 0 ]]; then
    [[ $(ls -A run) == assets.h && $(cat run/assets.h) == earlier ]] ||
      fail "quillbyte $*: failed but changed the folder: $(ls -A run)"
  fi
}

# The report: the bundle, its files and bytes, then each file written.
expect_exit 0 "" --bundle assets ../tree
printf '%s\n' "Bundle 'assets': 3 files, 10 bytes" "Each file's data written with 16 byte alignment" \
  "Header file 'assets.h' written to disk" "Module file 'assets.obj' written to disk" > want.txt
cmp -s out.txt want.txt || fail "report: $(cat out.txt)"
grep -q '^struct quillbyte_file assets_find\|assets_find(const char \*path)' run/assets.h ||
  fail "the header has no assets_find"

# Default and given names, per target, and -C.
mkdir -p into
for args in "-t x86_64-linux|assets.o assets.h" "-t aarch64-macos|assets.o assets.h" \
            "-t x86_64-windows|assets.obj assets.h" "-m m.o -H h/x.h -t x86_64-linux|m.o h/x.h" \
            "-C ../into -t x86_64-linux|../into/assets.o ../into/assets.h"; do
  options=${args%%|*}
  rm -rf run/h run/*.o run/*.obj into/* && mkdir -p run/h
  # shellcheck disable=SC2086
  (cd run && "$quillbyte" --bundle assets $options ../tree > ../out.txt 2> ../err.txt) ||
    fail "$options: $(cat err.txt)"
  for file in ${args#*|}; do
    [[ -f run/$file ]] || fail "$options: no $file ($(cat err.txt))"
  done
done

# Errors: a clear message, exit 1, nothing written.
mkfifo tree/img/pipe
expect_exit 1 "cannot bundle '../tree/img/pipe': it is a pipe (FIFO), not a file" --bundle assets ../tree
rm tree/img/pipe
expect_exit 1 "two files would be stored as 'img/logo.png': '../tree/img/logo.png' and '../other/img/logo.png'" \
  --bundle assets ../tree ../other
expect_exit 0 "" --bundle assets ../tree --prefix more ../other
for name in 'my-assets' '3d' 'a b' 'ünï' ''; do
  expect_exit 1 "the bundle name '$name'" --bundle "$name" ../tree
done
expect_exit 1 "cannot bundle '../missing'" --bundle assets ../tree ../missing
ln -s .. tree/sub\ dir/up
expect_exit 1 "a link cycle" --bundle assets ../tree
rm "tree/sub dir/up"
expect_exit 1 "the prefix '../x'" --bundle assets --prefix ../x ../tree
expect_exit 1 "the pattern '\[x'" --bundle assets --exclude '[x' ../tree
# Patterns that could leave out nothing are refused, not taken silently.
for pattern in 'img/' '*/' '/img' 'img//logo.png' './img' 'img/../x'; do
  expect_exit 1 "the pattern '.*' .*\(stored paths never do\|which no stored path does\)" \
    --bundle assets --exclude "$pattern" ../tree
done
# The module inside the folder it bundles, from an earlier run.
printf 'x' > tree/assets.o
expect_exit 1 "the Module file '../tree/assets.o' would be written into '../tree', a folder the bundle holds" \
  --bundle assets -m ../tree/assets.o -t x86_64-linux ../tree
[[ $(cat tree/assets.o) == x ]] || fail "the module among the sources changed"
rm tree/assets.o

# A prefix holds for the PATHs after it, until the next; an empty one ends it.
expect_exit 0 "" --bundle assets -t x86_64-linux --prefix x/y ../tree/img/logo.png --prefix "" ../other
for name in x/y/logo.png img/logo.png; do
  grep -a -q "$name" run/assets.o || fail "prefixes: no '$name' in the module"
done
grep -a -q "x/y/img" run/assets.o && fail "prefixes: the prefix reached the PATH after an empty one"

# Usage errors exit 2.
expect_exit 2 "no PATH" --bundle assets
# A prefix after the last PATH would apply to none of them.
expect_exit 2 "--prefix 'x' comes after the last PATH" --bundle assets ../tree --prefix x
expect_exit 2 "--prefix '' comes after the last PATH" --bundle assets --prefix x ../tree --prefix ""
expect_exit 2 "-l is for single files" --bundle assets -l x ../tree
expect_exit 2 "-e is for single files" --bundle assets -e ../tree
expect_exit 2 "--prefix is for bundles" --prefix x ../tree/img/logo.png
expect_exit 2 "--exclude is for bundles" --exclude x ../tree/img/logo.png
expect_exit 2 "alignment '3'" --bundle assets -a 3 ../tree
expect_exit 2 "--visibility is for single files" --bundle assets --visibility default ../tree
expect_exit 2 "--size-symbol is for single files" --bundle assets --size-symbol ../tree
expect_exit 2 "float ABI 'x'" --bundle assets --float-abi x ../tree

# The section and float ABI options reach a bundle as they reach one file.
expect_exit 0 "" --bundle assets -t arm-none-eabi --section .rodata.assets --float-abi hard ../tree
grep -a -q '\.rodata\.assets' run/assets.o || fail "--section did not reach the bundle"
expect_exit 2 "needs a value" --bundle assets ../tree --exclude

# Response files: arguments between white space (CR LF too), quoted where
# they hold spaces, anywhere on the line, inside each other; a missing one is
# an error.
printf -- '--bundle\r\nassets\r\n' > run.rsp
printf -- '--prefix\n"web site" @../inner.rsp\n' > outer.rsp
printf -- '../tree\n' > inner.rsp
rm -rf run && mkdir run
(cd run && "$quillbyte" @../run.rsp -t x86_64-linux @../outer.rsp > ../out.txt 2> ../err.txt) ||
  fail "response files: $(cat err.txt)"
grep -a -q 'web site/img/logo.png' run/assets.o || fail "response files: no 'web site/img/logo.png' in the module"
expect_exit 2 "cannot read argument file '../nothing.rsp'" @../nothing.rsp
# After "--" an argument that starts with '@' is a name.
printf 'at' > @literal
expect_exit 0 "" -t x86_64-linux -l at -- ../@literal
[[ -f run/at.o ]] || fail "'--' did not keep '@' names: $(ls run)"

# The dependency file.
expect_exit 0 "" --bundle assets -t x86_64-linux --depfile assets.d ../tree
head -1 run/assets.d | grep -q '^assets.o: \\$' || fail "depfile: $(head -1 run/assets.d)"
grep -q '^  ../tree/sub\\ dir/hello\\ world.txt \\$' run/assets.d || fail "depfile: $(cat run/assets.d)"
# With -C the target is the module as named from where the run started.
rm -rf into/*
expect_exit 0 "" --bundle assets -t x86_64-linux -C ../into --depfile assets.d ../tree
head -1 into/assets.d | grep -q '^../into/assets.o: \\$' || fail "depfile with -C: $(head -1 into/assets.d)"

# Outputs written into the folder bundled are refused the first time already
# (the next run would bundle them), unless an exclusion leaves them out; then
# a second run writes the same bundle.
expect_exit 1 "the Header file 'assets.h' would be written into '.*tree', a folder the bundle holds" \
  --bundle assets -t x86_64-linux -C ../tree ../tree
[[ $(ls -A tree) == $'.hidden\nimg\nsub dir' ]] || fail "-C into the folder bundled wrote into it: $(ls -A tree)"
for run in first second; do
  expect_exit 0 "" --bundle assets -t x86_64-linux -C ../tree --exclude 'assets.*' ../tree
  grep -q "^Bundle 'assets': 3 files, 10 bytes" out.txt || fail "$run run with the outputs left out: $(cat out.txt)"
done
rm -f tree/assets.h tree/assets.o

if ((failures > 0)); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all bundle command-line checks passed"
