#!/usr/bin/env bash
# Installs what is missing, builds Quillbyte.exe and starts it under Wine on
# the current display, as the user who started it (what needs root goes
# through sudo).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
if [[ -z ${DISPLAY:-} ]]; then
  echo "run.sh: no DISPLAY: start it from a desktop session (or under xvfb-run)" >&2
  exit 1
fi
bash scripts/deps.sh
# Started through sudo: the program and its Wine prefix belong to the user.
if [[ $(id -u) == 0 && -n ${SUDO_USER:-} && $SUDO_USER != root ]]; then
  exec sudo -u "$SUDO_USER" --preserve-env=DISPLAY,XAUTHORITY,WINEPREFIX,WINEDEBUG bash "$0" "$@"
fi
bash scripts/build.sh -DQUILLBYTE_TESTS=OFF
export WINEPREFIX=${WINEPREFIX:-$root/build/wineprefix} WINEDEBUG=${WINEDEBUG:--all}
if [[ ! -f $WINEPREFIX/system.reg ]]; then
  echo "run.sh: creating the Wine prefix $WINEPREFIX (once; this takes a while)"
  WINEDLLOVERRIDES="mscoree,mshtml=d" wineboot -i < /dev/null > /dev/null 2>&1
fi
exec wine build/win/ui/Quillbyte.exe
