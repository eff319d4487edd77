#!/usr/bin/env bash
# A real tree bundled with --compress gzip: read back through the header's
# own decoder in C and C++ (strict warnings, so the header stays quiet), the
# stored members checked by gzip itself (what a server sends as they are),
# pictures and other incompressible files stored as they are, and the
# errors of the compression options.
#   compress_test.sh QUILLBYTE
set -uo pipefail
quillbyte=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The tree: a copy of system headers, an empty file, random bytes (which no
# compression shrinks), a gzip file, and files larger than what a worker
# keeps in memory (so that they go through temporary files).
mkdir -p tree/raw
cp -r /usr/include/linux tree/linux
: > tree/raw/empty.txt
head -c 5000000 /dev/urandom > tree/raw/random.bin
gzip -c -9 /usr/include/stdio.h > tree/raw/stdio.h.gz
for k in $(seq 1 40); do cat /usr/include/stdlib.h; done > tree/raw/large.h
# Compresses to three quarters: larger than a worker keeps in memory either way.
head -c 4500000 /dev/urandom | base64 > tree/raw/base64.txt
mkdir out members
"$quillbyte" -q --bundle web -t x86_64-linux -C out --compress gzip tree || fail "the bundle was not written"

flags=(-Wall -Wextra -pedantic -Werror -O1 -Iout)
gcc -std=c99 "${flags[@]}" -o read_c "$here/read_compressed.c" out/web.o > build.txt 2>&1 ||
  fail "C99: $(cat build.txt)"
g++ -std=c++11 "${flags[@]}" -o read_cpp "$here/read_compressed.cpp" out/web.o > build.txt 2>&1 ||
  fail "C++11: $(cat build.txt)"
if [[ -x read_c ]]; then
  ./read_c tree members > read.txt || fail "C: $(cat read.txt)"
  grep -q "^[1-9][0-9]* of [0-9]* files compressed" read.txt || fail "C: no file compressed: $(cat read.txt)"
fi
[[ -x read_cpp ]] && { ./read_cpp tree > read.txt || fail "C++: $(cat read.txt)"; }

# Every stored member is a whole gzip file whose contents are the original:
# gzip itself tests and decodes them all, then each is compared.
members=$(wc -l < members/members.txt)
if [[ $members -gt 0 ]]; then
  gzip -t members/*.gz 2> test.txt || fail "gzip -t: $(cat test.txt)"
  gzip -d -f members/*.gz 2> test.txt || fail "gzip -d: $(cat test.txt)"
  python3 - members tree > compare.txt << 'PY' || fail "$(cat compare.txt)"
import sys
members, tree = sys.argv[1:3]
bad = []
for line in open(members + "/members.txt", encoding="utf-8"):
    index, path = line.rstrip("\n").split(" ", 1)
    if open("%s/%s" % (members, index), "rb").read() != open("%s/%s" % (tree, path), "rb").read():
        bad.append(path)
if bad:
    sys.exit("gzip decodes to other bytes than the source: " + ", ".join(bad))
PY
fi
[[ $members -gt 700 ]] || fail "only $members members stored compressed"
for path in raw/random.bin raw/stdio.h.gz raw/empty.txt; do
  grep -q " $path\$" members/members.txt && fail "$path was stored compressed"
done
grep -q " raw/large.h\$" members/members.txt || fail "raw/large.h was not stored compressed"
grep -q " raw/base64.txt\$" members/members.txt || fail "raw/base64.txt was not stored compressed"
grep -q " linux/kernel.h\$" members/members.txt || fail "linux/kernel.h was not stored compressed"

# The header alone, nothing called: no warning in C99, C++11, C++17, C++20.
printf '#include "web.h"\nint main(void) { return 0; }\n' > quiet.c
gcc -std=c99 "${flags[@]}" -Wshadow -Wconversion -fsyntax-only quiet.c 2> quiet.txt ||
  fail "C99, header alone: $(cat quiet.txt)"
for standard in c++11 c++17 c++20; do
  g++ -std=$standard "${flags[@]}" -Wshadow -fsyntax-only -x c++ quiet.c 2> quiet.txt ||
    fail "$standard, header alone: $(cat quiet.txt)"
done

# Wrong values: refused before anything is written.
cases=(
  "--compress zstd|unknown compression 'zstd'"
  "--compress gzip --compress-level 0|compression level '0' is not a whole number from 1 to 9"
  "--compress gzip --compress-level 10|compression level '10'"
  "--compress gzip --compress-level x|compression level 'x'"
  "--compress gzip --compress-min-gain 101|least gain '101'"
  "--compress gzip --compress-min-gain -5|least gain '-5'"
  "--compress-level 6|no compression: add --compress gzip"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r options message <<< "$entry"
  rm -rf refused && mkdir refused
  # shellcheck disable=SC2086
  if "$quillbyte" --bundle web -t x86_64-linux -C refused $options tree 2> err.txt; then
    fail "$options: accepted"
  else
    grep -qF -- "$message" err.txt || fail "$options: message '$(cat err.txt)' lacks '$message'"
    [[ -z $(ls -A refused) ]] || fail "$options: wrote $(ls -A refused)"
  fi
done
"$quillbyte" --compress gzip tree/raw/empty.txt 2> err.txt && fail "--compress without --bundle: accepted"
grep -q -- "--compress is for bundles" err.txt || fail "--compress without --bundle: $(cat err.txt)"

[[ $failures == 0 ]] && echo "ok: $members files stored compressed, every file read back"
exit $((failures > 0))
