#!/usr/bin/env bash
# Runs a command inside a private desktop for the window tests: Xvfb on a free
# display, openbox, and a Wine prefix with its server running; stops what it
# started however the command ends, and exits with the command's exit code.
#
#   tests/wine/session.sh COMMAND [ARGS...]
#   e.g. tests/wine/session.sh ctest --test-dir build/win --output-on-failure
#
# The prefix is $QUILLBYTE_WINEPREFIX, else <dir>/wineprefix for the build
# folder named by --test-dir, else $TMPDIR/quillbyte-wineprefix-$UID. It is
# created on first use and reused afterwards.
set -u

if (($# == 0)); then
  echo "usage: $0 COMMAND [ARGS...]" >&2
  exit 2
fi

source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

prefix=${QUILLBYTE_WINEPREFIX:-}
if [[ -z $prefix ]]; then
  args=("$@")
  for ((i = 0; i < ${#args[@]}; i++)); do
    case ${args[i]} in
      --test-dir) prefix=${args[i + 1]:-}/wineprefix ;;
      --test-dir=*) prefix=${args[i]#--test-dir=}/wineprefix ;;
    esac
  done
fi
prefix=${prefix:-${TMPDIR:-/tmp}/quillbyte-wineprefix-$(id -u)}
mkdir -p "$(dirname "$prefix")"
prefix=$(cd "$(dirname "$prefix")" && pwd)/$(basename "$prefix")

XVFB_PID=
OPENBOX_PID=
server_started=
cleanup() {
  if [[ -n $server_started ]]; then
    WINEPREFIX=$prefix wineserver -k >/dev/null 2>&1
    WINEPREFIX=$prefix wineserver -w >/dev/null 2>&1
    server_started=
  fi
  if [[ -n $OPENBOX_PID ]]; then kill "$OPENBOX_PID" 2>/dev/null; wait "$OPENBOX_PID" 2>/dev/null; OPENBOX_PID=; fi
  if [[ -n $XVFB_PID ]]; then kill "$XVFB_PID" 2>/dev/null; wait "$XVFB_PID" 2>/dev/null; XVFB_PID=; fi
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

start_xvfb 1024x768x24 || exit 1
export DISPLAY=$XVFB_DISPLAY
echo "session: Xvfb on $DISPLAY (1024x768)"
start_openbox "$DISPLAY" || exit 1

export WINEPREFIX=$prefix WINEDEBUG=-all
if [[ ! -f $WINEPREFIX/system.reg ]]; then
  echo "session: creating the Wine prefix $WINEPREFIX (once; this takes a while)"
  # No Mono or Gecko: their installers would wait for an answer nobody gives.
  WINEDLLOVERRIDES="mscoree,mshtml=d" wineboot -i </dev/null >/dev/null 2>&1
  wineserver -w
  [[ -f $WINEPREFIX/system.reg ]] || { echo "session: wineboot failed for $WINEPREFIX" >&2; exit 1; }
fi
echo "session: Wine prefix $WINEPREFIX"
server_started=1
wineserver -p </dev/null >/dev/null 2>&1
# The first wine start in a session sets up the prefix's processes; done here,
# it cannot hold a pipe of the command open.
wine cmd /c exit </dev/null >/dev/null 2>&1

# In the background, so that a signal to this script is handled at once (bash
# runs traps only between commands) and passed on to the command.
"$@" <&0 &
child=$!
forward() {
  kill -"$1" "$child" 2>/dev/null
  wait "$child" 2>/dev/null
  exit "$2"
}
trap 'forward INT 130' INT
trap 'forward TERM 143' TERM
wait "$child"
rc=$?
cleanup
exit $rc
