#!/usr/bin/env bash
# Checks that the product code (core/, cli/, ui/) is formatted as .clang-format
# says; with --fix, formats it. The version is pinned: another clang-format
# lays some lines out differently.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
format=${CLANG_FORMAT:-clang-format-14}
if ! command -v "$format" >/dev/null; then
  echo "check-format: $format not found (scripts/deps.sh installs it)" >&2
  exit 2
fi
mapfile -t files < <(git ls-files -- 'core/*.c' 'core/*.cpp' 'core/*.h' \
  'cli/*.cpp' 'cli/*.h' 'ui/*.cpp' 'ui/*.h' 2>/dev/null ||
  find core cli ui -name '*.c' -o -name '*.cpp' -o -name '*.h')
if [ "${1:-}" = --fix ]; then
  "$format" -i "${files[@]}"
  exit 0
fi
if "$format" --dry-run -Werror "${files[@]}"; then
  echo "check-format: ${#files[@]} files formatted as .clang-format says"
else
  echo "check-format: run 'bash scripts/check-format.sh --fix' to format them" >&2
  exit 1
fi
