#!/usr/bin/env bash
# Installs what is missing, builds the three ways and runs the tests: the
# native ones beside the Windows ones under Wine, each on a private virtual
# desktop, in a UTF-8 locale: all of them for 32-bit Windows, and for x64
# Windows those labelled every_machine (the window, a whole job in it, the
# command-line program and the release archive). Ends with the slowest tests
# and one line that counts the three runs together.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
source scripts/common.sh
use_utf8_locale
bash scripts/deps.sh
bash scripts/build.sh
logs=$root/build/test-logs
mkdir -p "$logs"
rm -f "$logs"/*.log
jobs=$(nproc)
status=0
# Two sessions side by side, each with its own desktop and Wine prefix: the
# native tests (some link and run Windows programs) and the Windows ones, whose
# window tests mostly wait on the screen while the native ones compile. Within
# each, ctest runs independent tests in parallel; tests that share the desktop
# or restart the prefix's Wine server are marked to run alone.
# Each session's lines carry its name; its full log is kept in build/test-logs.
QUILLBYTE_WINEPREFIX=$root/build/wineprefix-native bash tests/wine/session.sh bash -c '
  ctest --test-dir build/native -j "$1" --output-on-failure > "$0/native.log" 2>&1' "$logs" "$jobs" &
native_session=$!
QUILLBYTE_WINEPREFIX=$root/build/wineprefix bash tests/wine/session.sh bash -c '
  ctest --test-dir build/win -j "$1" --output-on-failure > "$0/win.log" 2>&1; windows=$?
  ctest --test-dir build/win64 -j "$1" -L every_machine --output-on-failure > "$0/win64.log" 2>&1; win64=$?
  exit $((windows | win64))' "$logs" "$jobs" &
windows_session=$!
# Show the runs as they go, each line marked with its run.
for run in native win win64; do touch "$logs/$run.log"; done
tail -n +1 -F "$logs/native.log" "$logs/win.log" "$logs/win64.log" 2>/dev/null > >(awk '
  /^==> .*<==$/ { run = $2; sub(".*/", "", run); sub("[.]log$", "", run); next }
  NF { print "[" run "] " $0; fflush() }') &
follower=$!
wait "$native_session" || status=1
wait "$windows_session" || status=1
sleep 1
kill "$follower" 2>/dev/null || true
wait "$follower" 2>/dev/null || true

# "N% tests passed, F tests failed out of T" from each run, added up.
passed=0 failed=0
for log in "$logs/native.log" "$logs/win.log" "$logs/win64.log"; do
  line=$(grep -E 'tests failed out of [0-9]+' "$log" | tail -1 || true)
  if [[ -z $line ]]; then
    echo "test.sh: $(basename "$log" .log) tests did not run to their summary" >&2
    status=1
    continue
  fi
  f=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1/' <<< "$line")
  t=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\2/' <<< "$line")
  passed=$((passed + t - f))
  failed=$((failed + f))
done
# The slowest tests of all runs, so that what makes the suite long stands out.
echo "slowest tests:"
grep -hE '^ *[0-9]+/[0-9]+ Test +#[0-9]+: ' "$logs/native.log" "$logs/win.log" "$logs/win64.log" |
  sed -E 's/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: ([^ ]+) .* ([0-9.]+) sec$/\2 \1/' |
  sort -rn | head -10 | awk '{ printf "  %8.1f s  %s\n", $1, $2 }' || true
echo "all: $passed passed, $failed failed"
exit $status
