#!/usr/bin/env bash
# The command-line program interrupted and racing another copy of itself, as
# real processes: a run ended by SIGINT, SIGTERM or SIGHUP leaves nothing
# behind and the earlier files as they were; a run killed outright leaves at
# most a visible temporary named after its target; two runs writing the same
# names at once each succeed, the pair on disk always matches, and the module
# name never stands empty.
# An interrupt that comes while the set is moved into place waits until the
# set is complete; a run asked not to sync makes no fsync.
#   interrupt_test.sh QUILLBYTE SYSCALL_PROBE.so
set -uo pipefail
quillbyte=$1
probe=$2
work=$(mktemp -d)
writer=
cleanup() {
  [[ -n $writer ]] && kill "$writer" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Starts a run whose source is a pipe that delivers 100000 bytes and then
# waits; returns once the run's temporary module holds them. Sets $pid.
start_stuck_run() {
  rm -rf stuck && mkdir stuck
  mkfifo stuck/source.fifo
  printf 'OLD MODULE' > stuck/m.obj
  printf 'OLD INCLUDE' > stuck/m.inc
  (head -c 100000 /dev/zero; sleep 60) > stuck/source.fifo &
  writer=$!
  # Job control on, so that the run gets SIGINT as a foreground program would.
  set -m
  (cd stuck && exec "$quillbyte" -m m.obj -l m source.fifo > ../out.txt 2> ../err.txt) &
  pid=$!
  set +m
  for _ in $(seq 200); do
    local temporary
    temporary=$(find stuck -name 'm.obj.*.tmp' -size +99999c | head -1)
    [[ -n $temporary ]] && return 0
    sleep 0.05
  done
  fail "no temporary module appeared: $(ls -A stuck)"
}

stop_writer() {
  kill "$writer" 2>/dev/null
  wait "$writer" 2>/dev/null
  writer=
}

for signal in INT TERM HUP; do
  start_stuck_run
  kill -s "$signal" "$pid"
  wait "$pid"
  status=$?
  stop_writer
  want=$((128 + $(kill -l "$signal")))
  [[ $status == "$want" ]] || fail "SIG$signal: exit status $status, want $want"
  [[ $(ls -A stuck | sort | tr '\n' ' ') == "m.inc m.obj source.fifo " ]] ||
    fail "SIG$signal left: $(ls -A stuck)"
  [[ $(cat stuck/m.obj) == "OLD MODULE" && $(cat stuck/m.inc) == "OLD INCLUDE" ]] ||
    fail "SIG$signal changed the earlier files"
done

# SIGKILL cannot be caught: what stays is one temporary, visible and named
# after the module it was for.
start_stuck_run
kill -s KILL "$pid"
wait "$pid" 2>/dev/null
stop_writer
left=$(cd stuck && ls -A | grep -v -x -e m.obj -e m.inc -e source.fifo)
[[ $left =~ ^m\.obj\.[0-9a-f]{8}\.tmp$ ]] || fail "after SIGKILL: left '$left'"
[[ $(cat stuck/m.obj) == "OLD MODULE" ]] || fail "SIGKILL changed the earlier module"

# A signal between the renames of one set: the set is finished first, so the
# include and the module on disk always belong together, and no second name
# of an earlier file is left behind.
mkdir midway
printf 'OLD' > midway/old.bin
printf 'the new content' > midway/new.bin
for signal in INT TERM HUP; do
  (cd midway && rm -f m.obj m.inc && "$quillbyte" -m m.obj -l m old.bin > /dev/null) || fail "midway: first run"
  number=$(kill -l "$signal")
  (cd midway && PROBE_SIGNAL_AT_RENAME=2 PROBE_SIGNAL=$number LD_PRELOAD=$probe \
     exec "$quillbyte" -m m.obj -l m new.bin > /dev/null 2>&1)
  status=$?
  [[ $status == $((128 + number)) ]] || fail "SIG$signal midway: exit status $status"
  size=$(od -An -tu4 -j36 -N4 midway/m.obj | tr -d ' ')
  grep -q "^ln_m equ <$size>" midway/m.inc ||
    fail "SIG$signal midway left a module of $size bytes beside '$(grep '^ln_' midway/m.inc)'"
  [[ $size == 15 ]] || fail "SIG$signal midway: the set was not finished (module of $size bytes)"
  [[ $(ls -A midway | sort | tr '\n' ' ') == "m.inc m.obj new.bin old.bin " ]] ||
    fail "SIG$signal midway left: $(ls -A midway)"
done

# Durable by default; --no-sync (for builds) brings nothing to the disk itself.
for sync in "" --no-sync; do
  (cd midway && PROBE_SYNC_COUNT=../syncs.txt LD_PRELOAD=$probe "$quillbyte" -q $sync -m s.obj -l s new.bin) ||
    fail "sync '$sync': the run failed"
  count=$(cat syncs.txt)
  if [[ -z $sync ]]; then
    ((count >= 3)) || fail "a durable run made $count fsync calls (module, include, folder)"
  else
    ((count == 0)) || fail "--no-sync made $count fsync calls"
  fi
done

# Two runs at once, many times, into the same names: both succeed and the
# include file's count always belongs to the module on disk. A watcher checks
# meanwhile that the module name never goes missing.
mkdir race
head -c 1000 /dev/urandom > race/a.bin
head -c 2345 /dev/urandom > race/b.bin
cd race
"$quillbyte" -m m.obj -l m a.bin > /dev/null || fail "first run failed"
(
  while [[ ! -e stop ]]; do
    [[ -e m.obj ]] || { echo missing > watcher.txt; break; }
  done
) &
watcher=$!
mismatched=0
failed=0
for round in $(seq 300); do
  "$quillbyte" -m m.obj -l m a.bin > /dev/null 2> err-a.txt &
  first=$!
  "$quillbyte" -m m.obj -l m b.bin > /dev/null 2> err-b.txt &
  second=$!
  wait "$first" || { failed=$((failed + 1)); echo "round $round: $(cat err-a.txt)"; }
  wait "$second" || { failed=$((failed + 1)); echo "round $round: $(cat err-b.txt)"; }
  # The data size of the module's one section, against the include's count.
  size=$(od -An -tu4 -j36 -N4 m.obj | tr -d ' ')
  grep -q "^ln_m equ <$size>" m.inc || mismatched=$((mismatched + 1))
done
touch stop
wait "$watcher"
((failed == 0)) || fail "$failed of 600 concurrent runs failed"
((mismatched == 0)) || fail "$mismatched of 300 rounds left a module and include that do not match"
[[ ! -e watcher.txt ]] || fail "the module name was missing for a moment during a replace"
[[ $(ls -A | sort | tr '\n' ' ') == "a.bin b.bin err-a.txt err-b.txt m.inc m.obj stop " ]] ||
  fail "concurrent runs left: $(ls -A)"
cd ..

if ((failures > 0)); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all interrupt and concurrency checks passed"
