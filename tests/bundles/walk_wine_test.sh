#!/usr/bin/env bash
# The Windows command-line program walks folders with symbolic links under
# Wine (which shows the system's links to it as folders): a folder that links
# reach a second way, or each level of a diamond twice, is refused naming
# both paths, a link back up is a cycle, and a link that reaches a folder once
# is followed.
#   walk_wine_test.sh QUILLBYTE-CLI.EXE
set -uo pipefail
exe=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export WINEDEBUG=-all
[[ $(locale charmap 2>/dev/null) == UTF-8 ]] || export LC_ALL=C.UTF-8
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Each case: what it is, the shell lines that add links to the tree, and what
# the message must hold ("" for a bundle that is written; then the files).
twice="again, reached a second way through symbolic links; its files would be stored twice"
cases=(
  "a second link to a folder|ln -s img web/alias|$twice"
  "two links to a folder outside|ln -s ../shared web/one; ln -s ../../shared web/img/two|$twice"
  "a diamond of 10 levels|for i in 1 2 3 4 5 6 7 8 9 10; do h=level\$((i - 1)); ((i == 1)) && h=web; mkdir -p level\$i; echo x > level\$i/f; ln -s ../level\$i \$h/left; ln -s ../level\$i \$h/right; done|$twice"
  "a link back up|ln -s .. web/img/up|a symbolic link leads back to the folder 'web' that holds it (a link cycle)"
  "a link to a folder outside, once|ln -s ../shared web/one|"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r what links want <<<"$entry"
  rm -rf web shared level* out.obj out.h
  mkdir -p web/img shared
  echo page > web/index.html
  echo logo > web/img/logo.png
  echo s > shared/s.txt
  bash -c "$links" || { fail "$what: cannot make the links"; continue; }
  wine "$exe" --bundle out -t i386-windows -m out.obj -H out.h web > out.txt 2> err.txt
  status=$?
  err=$(tr -d '\r' < err.txt)
  if [[ -z $want ]]; then
    ((status == 0)) || { fail "$what: refused: $err"; continue; }
    grep -q "^Bundle 'out': 3 files," out.txt || fail "$what: report: $(cat out.txt)"
    continue
  fi
  ((status != 0)) || { fail "$what: the bundle was written: $(head -1 out.txt)"; continue; }
  [[ ! -e out.obj && ! -e out.h ]] || fail "$what: refused, but a file was written"
  [[ $err == *"$want"* ]] || { fail "$what: the message: $err"; continue; }
  if [[ $want == "$twice" ]]; then
    # Both paths named are the one folder.
    first=$(sed -n "s/.*cannot bundle '\([^']*\)'.*/\1/p" <<<"$err" | tr '\\' /)
    second=$(sed -n "s/.* it is the folder '\([^']*\)' again.*/\1/p" <<<"$err" | tr '\\' /)
    [[ -n $first && -n $second && $first != "$second" && $first -ef $second ]] ||
      fail "$what: '$first' and '$second' are not two ways to one folder"
  fi
done

if ((failures > 0)); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "the Windows program reaches every folder once"
