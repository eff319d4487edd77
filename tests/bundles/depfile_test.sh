#!/usr/bin/env bash
# The dependency file as Ninja and GNU make read it: after a build, nothing is
# left to do (the header, unchanged, keeps its time stamp: Ninja re-reads it); adding, changing or removing a file in a bundled folder (also
# in a new subfolder, also with a name that needs escaping) makes the next
# build write the bundle again, and the module then holds what the folder
# holds.
#   depfile_test.sh QUILLBYTE
set -uo pipefail
quillbyte=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
for tool in ninja make; do
  command -v $tool > /dev/null || { echo "FAIL: $tool is missing (scripts/deps.sh installs it)"; exit 1; }
done

# The stored paths the module holds, one a line.
stored() { grep -a -o 'web/[^[:cntrl:]]*' "$1/assets.o" | sort; }

# check TOOL DIR WHAT WANT_RUN: builds once more; WANT_RUN 1 when the bundle
# must be written again, 0 when nothing must happen.
check() {
  local tool=$1 dir=$2 what=$3 want=$4 ran=0
  # Time stamps of the change must differ from the build's.
  if [[ $tool == ninja ]]; then
    ninja -C "$dir" > "$dir/log.txt" 2>&1 || fail "$tool, $what: $(cat "$dir/log.txt")"
    grep -q 'Bundle' "$dir/log.txt" && ran=1
  else
    make -C "$dir" > "$dir/log.txt" 2>&1 || fail "$tool, $what: $(cat "$dir/log.txt")"
    grep -q 'Bundle' "$dir/log.txt" && ran=1
  fi
  [[ $ran == "$want" ]] || fail "$tool, $what: the bundle was $([[ $ran == 1 ]] || echo not) written: $(cat "$dir/log.txt")"
  local have want_list
  have=$(stored "$dir")
  want_list=$(cd "$dir/assets" && find . -type f | sed 's|^\./|web/|' | sort)
  [[ $have == "$want_list" ]] || fail "$tool, $what: the module holds [$have], the folder [$want_list]"
}

for tool in ninja make; do
  dir=$work/$tool
  mkdir -p "$dir/assets/img"
  printf 'one' > "$dir/assets/img/one.png"
  printf 'two' > "$dir/assets/two \$#.txt"
  command=("$quillbyte" --bundle assets -t x86_64-linux --prefix web --depfile assets.d -m assets.o -H assets.h assets)
  if [[ $tool == ninja ]]; then
    cat > "$dir/build.ninja" <<EOF
rule bundle
  command = ${command[*]}
  depfile = assets.d
  deps = gcc
  restat = 1
build assets.o assets.h: bundle
EOF
  else
    printf 'assets.o:\n\t%s\n-include assets.d\n' "${command[*]}" > "$dir/Makefile"
  fi
  check $tool "$dir" "first build" 1
  header_time=$(stat -c %y "$dir/assets.h")
  check $tool "$dir" "second build" 0
  sleep 0.05
  printf 'three' > "$dir/assets/img/three.png"
  check $tool "$dir" "a file added" 1
  check $tool "$dir" "nothing changed" 0
  sleep 0.05
  mkdir -p "$dir/assets/img/deep"
  printf 'deep' > "$dir/assets/img/deep/four.png"
  check $tool "$dir" "a file added in a new folder" 1
  sleep 0.05
  printf 'changed' > "$dir/assets/two \$#.txt"
  check $tool "$dir" "a file with an escaped name changed" 1
  grep -a -q changed "$dir/assets.o" || fail "$tool: the module lacks the changed bytes"
  sleep 0.05
  rm "$dir/assets/img/one.png"
  check $tool "$dir" "a file removed" 1
  sleep 0.05
  rm -r "$dir/assets/img/deep"
  check $tool "$dir" "a folder removed" 1
  check $tool "$dir" "nothing changed at the end" 0
  [[ $(stat -c %y "$dir/assets.h") == "$header_time" ]] ||
    fail "$tool: the header was written again, so everything that includes it compiles again"
done

if ((failures > 0)); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "Ninja and make rebuild the bundle exactly when its folder changes"
