#!/usr/bin/env bash
# Decoding speed of the bundle headers' gzip decoder against zlib, side by
# side in one run on the same members: a copy of a tree (default
# /usr/include) in memory, every file compressed by gzip -n at a level
# (default 6, as bundles are), decoded by both (bench/inflate_bench.c).
#   bench/inflate_bench.sh [TREE] [LEVEL]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
tree=${1:-/usr/include}
level=${2:-6}
rounds=${QUILLBYTE_BENCH_ROUNDS:-5}
for tool in gcc gzip; do
  command -v "$tool" > /dev/null || { echo "bench: needs $tool (scripts/deps.sh installs it)" >&2; exit 1; }
done
shm=$(mktemp -d /dev/shm/quillbyte-inflate-bench.XXXXXX)
trap 'rm -rf "$shm"' EXIT

gcc -std=c99 -O2 -I"$root/core" "$root/bench/inflate_bench.c" -lz -o "$shm/inflate_bench"
cp -r "$tree" "$shm/tree"
# Links and empty folders are no files to decode.
find "$shm/tree" -type l -delete
gzip -r -n -k -f -"$level" "$shm/tree"
echo "decoders: $(gcc --version | head -n 1), -O2; gzip -$level of $tree"
"$shm/inflate_bench" "$shm/tree" "$rounds"
