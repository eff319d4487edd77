#!/usr/bin/env bash
# A real full disk: a small tmpfs as the target folder. The run must fail with a
# message, leave the earlier files intact and leave no temporary file behind.
# Mounting needs root: an ordinary user runs it in a user and mount namespace of
# its own where the kernel allows that, else through sudo; without either it
# fails and says so, so that it never drops out of a run unnoticed.
#   disk_full_test.sh QUILLBYTE
set -uo pipefail
quillbyte=$1
if [[ $(id -u) != 0 ]]; then
  if unshare --user --map-root-user --mount true 2> /dev/null; then
    exec unshare --user --map-root-user --mount bash "$0" "$@"
  elif sudo -n true 2> /dev/null; then
    echo "no user namespaces here: mounting the small tmpfs through sudo"
    exec sudo -n bash "$0" "$@"
  fi
  echo "FAIL: this test mounts a small tmpfs, which needs root: run it as root, with sudo" \
    "that asks no password, or on a kernel that lets users make user namespaces"
  exit 1
fi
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
