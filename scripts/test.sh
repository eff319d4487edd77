#!/usr/bin/env bash
# Installs what is missing, builds the three ways and runs the tests: the
# native ones beside the Windows ones under Wine, each run on a private virtual
# desktop with a Wine prefix of its own, in a UTF-8 locale: all of them for
# 32-bit Windows, and for x64 Windows those labelled every_machine (the window,
# a whole job in it, the command-line program and the release archive). Each
# run starts as soon as its folder is built, while the next one builds. Ends
# with the slowest tests and one line that counts the three runs together.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
source scripts/common.sh
use_utf8_locale
bash scripts/deps.sh
logs=$root/build/test-logs
mkdir -p "$logs"
rm -f "$logs"/*.log
jobs=$(nproc)
status=0
# Three sessions side by side, each with its own desktop and Wine prefix: the
# 32-bit Windows tests first (their window tests mostly wait on the screen, the
# longest run), the native ones (some link and run Windows programs) and the
# x64 Windows ones. Within each, ctest runs independent tests in parallel;
# tests that share the desktop take turns on it, and a test that restarts the
# prefix's Wine server runs alone. Each session's lines carry its name; its
# full log is kept in build/test-logs.
sessions=()
# start RUN FOLDER [CTEST ARGS...]: the tests of build/FOLDER in a session of
# their own, logged to RUN.log.
start() {
  local run=$1 folder=$2
  shift 2
  local prefix=$root/build/wineprefix-$run
  # The 32-bit run keeps the prefix scripts/run.sh uses.
  [[ $run == win ]] && prefix=$root/build/wineprefix
  QUILLBYTE_WINEPREFIX=$prefix bash tests/wine/session.sh bash -c '
    exec ctest --test-dir "build/$1" -j "$2" --output-on-failure "${@:4}" > "$3" 2>&1' \
    _ "$folder" "$jobs" "$logs/$run.log" "$@" &
  sessions+=($!)
}
# A build that fails stops the runs already started and what shows them.
stop_sessions() {
  local session
  for session in "${sessions[@]}"; do kill "$session" 2>/dev/null || true; done
  for session in "${sessions[@]}"; do wait "$session" 2>/dev/null || true; done
  kill "$follower" 2>/dev/null || true
  wait "$follower" 2>/dev/null || true
}
build() {
  bash scripts/build.sh --only "$1" || { stop_sessions; exit 1; }
}
# Show the runs as they go, each line marked with its run.
for run in native win win64; do touch "$logs/$run.log"; done
tail -n +1 -F "$logs/native.log" "$logs/win.log" "$logs/win64.log" 2>/dev/null > >(label_lines) &
follower=$!
# A Windows test compares what quillbyte-cli.exe writes with what the native
# program writes: that program is built before the Windows tests start.
bash scripts/build.sh --only native --target quillbyte_cli || { stop_sessions; exit 1; }
build win
start win win
build native
start native native
build win64
start win64 win64 -L every_machine
for session in "${sessions[@]}"; do
  wait "$session" || status=1
done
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
