#!/usr/bin/env bash
# The lines of the runs' logs are shown, marked with their run, while the runs
# still write: a line appears before its log is closed.
#   follow_test.sh SOURCE_DIR
set -u
source "$1/scripts/common.sh"
work=$(mktemp -d)
exec 3> "$work/win.log"
touch "$work/native.log"
tail -n +1 -F "$work/native.log" "$work/win.log" 2>/dev/null > >(label_lines > "$work/shown") &
follower=$!
trap 'exec 3>&-; kill "$follower" 2>/dev/null; wait "$follower" 2>/dev/null; rm -rf "$work"' EXIT
echo "1/1 Test #1: core_tests ....   Passed    1.00 sec" >&3
echo "native line" >> "$work/native.log"
# Long enough for any loaded machine; a follower that holds lines never shows them.
for ((i = 0; i < 600; i++)); do
  if grep -qxF '[win] 1/1 Test #1: core_tests ....   Passed    1.00 sec' "$work/shown" 2>/dev/null &&
     grep -qxF '[native] native line' "$work/shown"; then
    echo "the lines were shown, each with its run, while the logs were open"
    exit 0
  fi
  sleep 0.1
done
echo "FAIL: after 60 s the follower showed: $(cat "$work/shown" 2>/dev/null)"
exit 1
