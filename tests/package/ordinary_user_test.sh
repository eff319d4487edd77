#!/usr/bin/env bash
# The test that mounts a tmpfs, run as an ordinary user (nobody) the way a user
# runs the suite: it passes in a user namespace of its own where the kernel
# allows one, and otherwise fails saying that it needs root. (Run as a user,
# the suite runs that test as that user already.)
#   ordinary_user_test.sh DISK_FULL_TEST QUILLBYTE
set -uo pipefail
source "$(dirname "$0")/lib.sh"
test_script=$1 quillbyte=$2
need setpriv unshare
if [[ $(id -u) != 0 ]]; then
  bash "$test_script" "$quillbyte" || fail "as $(id -un): $test_script failed"
  finish
fi
as_nobody() { setpriv --reuid=nobody --regid=nogroup --clear-groups "$@"; }
output=$(as_nobody bash "$test_script" "$quillbyte" 2>&1)
status=$?
if as_nobody unshare --user --map-root-user --mount true 2> /dev/null; then
  ((status == 0)) || fail "as nobody, with user namespaces, the test failed: $output"
else
  # No user namespaces here (in a chroot, say), and nobody has no sudo.
  ((status != 0)) && grep -q 'needs root' <<< "$output" ||
    fail "as nobody, without user namespaces, the test did not say it needs root: $output"
  echo "no user namespaces for nobody here; the test said: $output"
fi
finish
