#!/usr/bin/env bash
# Installs what is missing, builds both ways and runs every test: the native
# ones, then the Windows ones under Wine on a private virtual desktop.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/deps.sh
bash scripts/build.sh
export QUILLBYTE_WINEPREFIX=$root/build/wineprefix
bash tests/wine/session.sh bash -c '
  ctest --test-dir build/native --output-on-failure; native=$?
  ctest --test-dir build/win --output-on-failure; windows=$?
  exit $((native | windows))'
