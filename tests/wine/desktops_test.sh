#!/usr/bin/env bash
# Desktops started at the same moment, as scripts/test.sh starts its runs'
# sessions: each gets an X server of its own, never one another run's.
#   desktops_test.sh [COUNT]
set -u
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
count=${1:-4}
work=$(mktemp -d)
trap 'touch "$work/done"; wait; rm -rf "$work"' EXIT
for ((i = 1; i <= count; i++)); do
  (
    start_xvfb 320x200x24 || { echo "start" > "$work/$i"; exit 1; }
    # The server the display answers on is the one this desktop started.
    owner=$(tr -d ' \n' < "/tmp/.X${XVFB_DISPLAY#:}-lock" 2>/dev/null)
    echo "$XVFB_DISPLAY $XVFB_PID $owner" > "$work/$i"
    # Held until every desktop is up, so that none leaves its number free early.
    while [[ ! -e $work/done ]]; do sleep 0.1; done
    kill "$XVFB_PID" 2>/dev/null
    wait "$XVFB_PID" 2>/dev/null
  ) &
done
while (($(find "$work" -maxdepth 1 -type f | wc -l) < count)); do sleep 0.1; done
failures=0
for ((i = 1; i <= count; i++)); do
  read -r display pid owner < "$work/$i"
  if [[ $display == start ]]; then
    echo "FAIL: desktop $i: no X server started"
    failures=$((failures + 1))
  elif [[ $owner != "$pid" ]]; then
    echo "FAIL: desktop $i: $display is the server of process ${owner:-?}, not of its own $pid"
    failures=$((failures + 1))
  fi
done
displays=$(cut -d' ' -f1 "$work"/[0-9]* | sort)
if [[ $(uniq <<< "$displays") != "$displays" ]]; then
  echo "FAIL: desktops share a display: $(tr '\n' ' ' <<< "$displays")"
  failures=$((failures + 1))
fi
((failures == 0)) || exit 1
echo "$count desktops, each on its own display: $(tr '\n' ' ' <<< "$displays")"
