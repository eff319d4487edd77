#!/usr/bin/env bash
# The core's SHA-256 against sha256sum, on a real tree (system headers) and
# on sizes around the 64-byte block and its 55-byte padding limit.
#   sha256_test.sh PROBE [RUNNER]   (RUNNER: wine for the Windows probe)
set -uo pipefail
probe=$1
runner=${2:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir sizes
for size in 0 1 55 56 63 64 65 119 120 127 128 1000 65536 1048579; do
  head -c "$size" /dev/urandom > "sizes/$size.bin"
done
# A real tree: the first few hundred system headers, by name.
mapfile -t tree < <(find /usr/include -type f -name '*.h' | LC_ALL=C sort | head -400)
files=(sizes/* "${tree[@]}")
[[ ${#files[@]} -gt 300 ]] || { echo "FAIL: only ${#files[@]} files to digest"; exit 1; }
sha256sum "${files[@]}" > expected.txt
$runner "$probe" "${files[@]}" | tr -d '\r' > got.txt || { echo "FAIL: the probe failed"; exit 1; }
if ! diff expected.txt got.txt > diff.txt; then
  echo "FAIL: digests differ from sha256sum:"
  head -20 diff.txt
  exit 1
fi
echo "ok: ${#files[@]} digests match sha256sum"
