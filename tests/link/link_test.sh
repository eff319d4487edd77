#!/usr/bin/env bash
# A real client of the object modules: for every alignment, link a module that
# quillbyte wrote into a 32-bit Windows program with the mingw-w64 linker and run
# it under Wine; the program checks bytes, count and alignment at the label.
#   link_test.sh QUILLBYTE [CC]
set -euo pipefail
quillbyte=$1
cc=${2:-i686-w64-mingw32-gcc}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
# An odd size, and a byte pattern that shows shifted or truncated data.
head -c 4099 /dev/urandom > "source data.bin"

failures=0
run_case() {  # alignment label
  local align=$1 label=$2
  "$quillbyte" -a "$align" -l "$label" -m embedded.obj "source data.bin" > report.txt
  local count
  count=$(sed -n "s/^ln_$label equ <\([0-9]*\)>\r\$/\1/p" embedded.inc)
  if [[ -z $count ]]; then
    echo "FAIL align $align: no equate for $label in embedded.inc"; failures=$((failures + 1)); return
  fi
  "$cc" -O1 -o check.exe -DLABEL="$label" -DEXPECTED_SIZE="$count" -DALIGNMENT="$align" \
    "$here/check_data.c" embedded.obj
  if out=$(wine check.exe "source data.bin" 2>&1); then
    echo "align $align, label of ${#label} bytes: $out"
  else
    echo "FAIL align $align, label $label: $out"; failures=$((failures + 1))
  fi
}

for align in 1 2 4 8 16 32 64 128 256 512 1024 2048 4096 8192; do
  run_case "$align" "data_$align"
done
# A label longer than the fixed string table holds.
run_case 16 "a_label_well_past_the_fifty_eight_bytes_that_the_short_string_table_holds_$(printf 'x%.0s' {1..30})"

if ((failures > 0)); then
  echo "$failures link case(s) failed"
  exit 1
fi
echo "all link cases passed"
