#!/usr/bin/env bash
# What a bundle stores once and records of its files, read back by a C
# program linked with it: files whose bytes repeat an earlier file's share
# its copy (the object is smaller by exactly that copy), while files of one
# size whose bytes differ anywhere keep their own.
#   bundle_facts_test.sh QUILLBYTE PROBE.C
set -uo pipefail
quillbyte=$1
probe=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# bundle FOLDER ARGS...: bundles FOLDER for x86_64 Linux into run/, links the
# probe with it and leaves its lines in run/files.txt.
bundle() {
  local folder=$1
  shift
  rm -rf run && mkdir run
  (cd run && "$quillbyte" -q --bundle facts -t x86_64-linux "$@" "../$folder" 2> err.txt) ||
    { fail "$folder $*: $(cat run/err.txt)"; return 1; }
  gcc -std=c99 -Wall -Wextra -pedantic -Werror -I run -o run/probe "$probe" run/facts.o ||
    { fail "$folder $*: the probe does not build"; return 1; }
  run/probe "$folder" > run/files.txt || fail "$folder $*: the probe failed"
  grep -v '	same$' run/files.txt && fail "$folder $*: files read back wrong"
  return 0
}

# Where file PATH's bytes lie in the last bundle.
offset_of() { awk -F'\t' -v p="$1" '$1 == p { print $3 }' run/files.txt; }
object_size() { stat -c %s run/facts.o; }

# random_bytes FILE SIZE
random_bytes() { head -c "$2" /dev/urandom > "$1"; }
# flip FILE OFFSET: a copy of FILE whose byte at OFFSET differs.
flip() {
  local byte
  byte=$(od -An -tu1 -j "$2" -N1 "$1" | tr -d ' ')
  printf "$(printf '\\%03o' $(((byte + 1) % 256)))" |
    dd of="$1" bs=1 seek="$2" conv=notrunc status=none
}

# Each case: SIZE (a multiple of 16, the alignment, so that a copy is
# exactly SIZE bytes of the object), where the look-alike file differs
# (-1: nowhere, it is a copy) and the options. The files go in a folder of
# three: a.bin, b.bin (a copy of a.bin or a look-alike), and c.txt.
while read -r size differs options; do
  name="$size/$differs/$options"
  rm -rf tree && mkdir tree
  random_bytes tree/a.bin "$size"
  cp tree/a.bin tree/b.bin
  printf 'other' > tree/c.txt
  # The same tree with b.bin different at its last byte: every file stored.
  rm -rf distinct && cp -r tree distinct
  [[ $size -gt 0 ]] && flip distinct/b.bin $((size - 1))
  [[ $differs -ge 0 ]] && flip tree/b.bin "$differs"
  # shellcheck disable=SC2086
  bundle distinct $options || continue
  full=$(object_size)
  # shellcheck disable=SC2086
  bundle tree $options || continue
  shared=$(object_size)
  if [[ $differs -lt 0 ]]; then
    [[ $(offset_of a.bin) == "$(offset_of b.bin)" ]] ||
      fail "$name: the copy b.bin has bytes of its own ($(tr '\t' ' ' < run/files.txt))"
    want=$((full - size))
    [[ $size -gt 0 && -n $options ]] && want=$((full - size - 16))  # its zero byte, padded
  else
    [[ $(offset_of a.bin) != "$(offset_of b.bin)" ]] ||
      fail "$name: b.bin differs but points at a.bin's bytes"
    want=$full
  fi
  [[ $shared == "$want" ]] || fail "$name: the object has $shared bytes, want $want ($full with b.bin apart)"
done << 'CASES'
4096 -1
3145728 -1
3145728 -1 -z
4096 0
4096 4095
3145728 3145727
3145728 1048576
0 -1
CASES

# Three files of one size: the first two differ, the third repeats the
# second, which is the copy it points at; a fourth repeats the first.
rm -rf tree && mkdir tree
random_bytes tree/1.bin 1024
cp tree/1.bin tree/2.bin && flip tree/2.bin 512
cp tree/2.bin tree/3.bin
cp tree/1.bin tree/4.bin
if bundle tree; then
  [[ $(offset_of 3.bin) == "$(offset_of 2.bin)" && $(offset_of 4.bin) == "$(offset_of 1.bin)" &&
     $(offset_of 1.bin) != "$(offset_of 2.bin)" ]] || fail "four files: $(tr '\t' ' ' < run/files.txt)"
fi

# Byte for byte the same object, run after run.
cp run/facts.o first.o
bundle tree && cmp -s first.o run/facts.o || fail "a second run wrote another object"

[[ $failures == 0 ]] && echo "ok" || exit 1
