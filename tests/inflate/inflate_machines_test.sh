#!/usr/bin/env bash
# The decoder on other machines than the build's, through qemu-user: a
# big-endian 64-bit one (s390x) and a 32-bit one (i386, where size_t has 32
# bits), checking a sample of the real tree's members.
# inflate_machines_test.sh MACHINE SOURCE WORK
set -euo pipefail
machine=$1 source=$2 work=$3
case $machine in
  s390x-linux) cc=s390x-linux-gnu-gcc run=qemu-s390x-static ;;
  i386-linux) cc=i686-linux-gnu-gcc run=qemu-i386-static ;;
  *) echo "inflate_machines_test.sh: unknown machine $machine" >&2; exit 2 ;;
esac
for tool in "$cc" "$run" python3 gzip; do
  command -v "$tool" > /dev/null || { echo "inflate_machines_test.sh: needs $tool (scripts/deps.sh installs it)" >&2; exit 1; }
done
mkdir -p "$work"
"$cc" -std=c99 -O2 -static -Wall -Wextra -pedantic -Werror -I"$source/core" \
  "$source/tests/inflate/inflate_tree_check.c" -o "$work/inflate_tree_check"
python3 "$source/tests/inflate/inflate_tree_test.py" --sample 8 "$work/tree" \
  "$run" "$work/inflate_tree_check"
