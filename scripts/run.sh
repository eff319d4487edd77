#!/usr/bin/env bash
# Installs what is missing, builds Quillbyte.exe in a folder of its own
# (build/run: the test builds keep their settings) and starts it under Wine on
# the current display, as the user who started it (what needs root goes
# through sudo), in a UTF-8 locale.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
source scripts/common.sh
use_utf8_locale
if [[ -z ${DISPLAY:-} ]]; then
  echo "run.sh: no DISPLAY: start it from a desktop session (or under xvfb-run)" >&2
  exit 1
fi
bash scripts/deps.sh
# Started through sudo: the program and its Wine prefix belong to the user.
if [[ $(id -u) == 0 && -n ${SUDO_USER:-} && $SUDO_USER != root ]]; then
  exec sudo -u "$SUDO_USER" --preserve-env=DISPLAY,XAUTHORITY,WINEPREFIX,WINEDEBUG,LC_ALL \
    bash "$0" "$@"
fi
configure build/run -S . -B build/run -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE=cmake/i686-w64-mingw32.cmake -DQUILLBYTE_TESTS=OFF
cmake --build build/run -j2 --target Quillbyte
export WINEPREFIX=${WINEPREFIX:-$root/build/wineprefix} WINEDEBUG=${WINEDEBUG:--all}
if [[ ! -f $WINEPREFIX/system.reg ]]; then
  echo "run.sh: creating the Wine prefix $WINEPREFIX (once; this takes a while)"
  WINEDLLOVERRIDES="mscoree,mshtml=d" wineboot -i < /dev/null > /dev/null 2>&1
fi
exec wine build/run/ui/Quillbyte.exe
