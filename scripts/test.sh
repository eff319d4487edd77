#!/usr/bin/env bash
# Installs what is missing, builds the three ways and runs the tests: the
# native ones, then the Windows ones under Wine on a private virtual desktop,
# in a UTF-8 locale: all of them for 32-bit Windows, and for x64 Windows those
# labelled every_machine (the window, a whole job in it, the command-line
# program and the release archive). Ends with one line that counts the three
# runs together.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
source scripts/common.sh
use_utf8_locale
bash scripts/deps.sh
bash scripts/build.sh
export QUILLBYTE_WINEPREFIX=$root/build/wineprefix
logs=$root/build/test-logs
mkdir -p "$logs"
rm -f "$logs"/*.log
status=0
bash tests/wine/session.sh bash -c '
  ctest --test-dir build/native --output-on-failure 2>&1 | tee "$0/native.log"; native=${PIPESTATUS[0]}
  ctest --test-dir build/win --output-on-failure 2>&1 | tee "$0/win.log"; windows=${PIPESTATUS[0]}
  ctest --test-dir build/win64 -L every_machine --output-on-failure 2>&1 | tee "$0/win64.log"; win64=${PIPESTATUS[0]}
  exit $((native | windows | win64))' "$logs" || status=$?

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
echo "all: $passed passed, $failed failed"
exit $status
