#!/usr/bin/env bash
# The size of examples/web, the program that serves a bundled site, with its
# text files stored gzip-compressed (as the example builds it) and with every
# file stored as it is: the site's bytes, the bundle's object, the program's
# read-only data (where the bundle goes), the program and the program
# stripped, side by side, and what compression saves. The file sizes move in
# whole pages, the read-only data by the byte.
#   bench/web_size_bench.sh [BUILD FOLDER, default build/native] [SITE FOLDER]
# A SITE FOLDER replaces the example's own site/ (a larger site shows more).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/native}
site=${2:-$root/examples/web/site}
[[ -x $build/cli/quillbyte ]] || { echo "bench: build first (bash scripts/build.sh); no $build/cli/quillbyte" >&2; exit 1; }
for tool in cmake ninja pkg-config strip size; do
  command -v "$tool" > /dev/null || { echo "bench: needs $tool (scripts/deps.sh installs it)" >&2; exit 1; }
done
pkg-config --exists cpp-httplib || { echo "bench: needs cpp-httplib (package libcpp-httplib-dev)" >&2; exit 1; }
work=$(mktemp -d /dev/shm/quillbyte-web-size.XXXXXX)
trap 'rm -rf "$work"' EXIT

for component in cli cmake; do
  cmake --install "$build" --prefix "$work/prefix" --component $component > /dev/null
done
cp -r "$root/examples/web" "$work/example"
if [[ $site != "$root/examples/web/site" ]]; then
  rm -rf "$work/example/site"
  cp -rL "$site" "$work/example/site"
fi
files=$(find "$work/example/site" -type f | wc -l)
bytes=$(find "$work/example/site" -type f -printf '%s\n' | awk '{ s += $1 } END { print s + 0 }')
echo "site: $files files, $bytes bytes"

size() { stat -c %s "$1"; }
printf '%-8s %10s %10s %10s %10s\n' "stored" "object" ".rodata" "program" "stripped"
declare -A object rodata program stripped
for compress in ON OFF; do
  dir=$work/build-$compress
  cmake -S "$work/example" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_PREFIX_PATH="$work/prefix" -DWEB_EXAMPLE_COMPRESS=$compress > "$dir.log" 2>&1 ||
    { cat "$dir.log" >&2; exit 1; }
  cmake --build "$dir" -j2 >> "$dir.log" 2>&1 || { cat "$dir.log" >&2; exit 1; }
  strip -o "$dir/web_example.stripped" "$dir/web_example"
  object[$compress]=$(size "$dir/quillbyte_resources/site/site.o")
  program[$compress]=$(size "$dir/web_example")
  stripped[$compress]=$(size "$dir/web_example.stripped")
  rodata[$compress]=$(command size -A "$dir/web_example" | awk '$1 == ".rodata" { print $2 }')
  label=gzip
  [[ $compress == OFF ]] && label=as-is
  printf '%-8s %10d %10d %10d %10d\n' "$label" "${object[$compress]}" "${rodata[$compress]}" \
    "${program[$compress]}" "${stripped[$compress]}"
done
# percent A B: how much smaller A is than B.
percent() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", 100 * (b - a) / b }'; }
echo "compression saves $((rodata[OFF] - rodata[ON])) bytes of read-only data" \
  "($(percent "${rodata[ON]}" "${rodata[OFF]}") %) and $((stripped[OFF] - stripped[ON])) bytes" \
  "of the stripped program ($(percent "${stripped[ON]}" "${stripped[OFF]}") %)"
