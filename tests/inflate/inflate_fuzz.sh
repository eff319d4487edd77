#!/usr/bin/env bash
# Builds the decoder's libFuzzer target with clang-14 and runs it from seeds:
# headers of /usr/include as gzip members of every level, and small members
# of stored and fixed blocks. The test runs it a fixed number of times; by
# hand, run it longer (see doc/development.md):
#   inflate_fuzz.sh --work DIR --runs N | --time SECONDS  [-- libFuzzer options]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=''
limit=(-runs=20000)
while (($#)); do
  case $1 in
    --work) work=$2; shift 2 ;;
    --runs) limit=(-runs="$2"); shift 2 ;;
    --time) limit=(-max_total_time="$2"); shift 2 ;;
    --) shift; break ;;
    *) echo "inflate_fuzz.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
[[ -n $work ]] || { echo "inflate_fuzz.sh: --work DIR is required" >&2; exit 2; }
mkdir -p "$work/corpus" "$work/seeds"
cd "$work"
clang-14 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
  -I"$here/../../core" "$here/inflate_fuzz.c" -lz -o inflate_fuzz

# Seeds: small headers at every level, and stored and fixed blocks.
mapfile -t headers < <(find /usr/include -maxdepth 1 -name '*.h' -size -6k | sort | head -n 24)
((${#headers[@]} > 0)) || { echo "inflate_fuzz.sh: no headers for seeds" >&2; exit 1; }
n=0
for header in "${headers[@]}"; do
  level=$((n % 9 + 1))
  gzip -c -"$level" "$header" > "seeds/gzip-$n.gz"
  n=$((n + 1))
done
python3 - "${headers[@]:0:6}" << 'END'
import sys, zlib
for n, path in enumerate(sys.argv[1:]):
    data = open(path, "rb").read()
    for name, level, strategy in (("stored", 0, zlib.Z_DEFAULT_STRATEGY), ("fixed", 6, zlib.Z_FIXED)):
        z = zlib.compressobj(level, zlib.DEFLATED, 31, 8, strategy)
        open("seeds/%s-%d.gz" % (name, n), "wb").write(z.compress(data) + z.flush())
END

./inflate_fuzz "${limit[@]}" -max_len=8192 -print_final_stats=1 "$@" corpus seeds
