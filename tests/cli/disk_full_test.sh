#!/usr/bin/env bash
# A real full disk: a small tmpfs as the target folder. The run must fail with a
# message, leave the earlier files intact and leave no temporary file behind.
# Needs root and mount rights: without them it fails, so that it never drops out
# of a run unnoticed.
#   disk_full_test.sh QUILLBYTE
set -uo pipefail
quillbyte=$1
work=$(mktemp -d)
small=$work/small
mkdir -p "$small"
cleanup() { umount "$small" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
if ! mount -t tmpfs -o size=64k tmpfs "$small" 2>/dev/null; then
  echo "FAIL: cannot mount a small tmpfs here (needs root and mount rights)"
  exit 1
fi
head -c 1048576 /dev/urandom > "$work/big.bin"
printf 'OLD MODULE' > "$small/big.obj"
printf 'OLD INCLUDE' > "$small/big.inc"
if "$quillbyte" -m big.obj -l big -C "$small" "$work/big.bin" > /dev/null 2> "$work/err.txt"; then
  echo "FAIL: the run succeeded on a full disk"; exit 1
fi
status=0
grep -q "^quillbyte: .*big.obj" "$work/err.txt" || { echo "FAIL: message '$(cat "$work/err.txt")'"; status=1; }
[[ $(cat "$small/big.obj") == "OLD MODULE" && $(cat "$small/big.inc") == "OLD INCLUDE" ]] ||
  { echo "FAIL: earlier files were changed"; status=1; }
[[ $(ls -A "$small" | wc -l) == 2 ]] || { echo "FAIL: leftovers: $(ls -A "$small")"; status=1; }
echo "message: $(cat "$work/err.txt")"
((status == 0)) && echo "disk full handled"
exit $status
