#!/usr/bin/env bash
# The Windows command-line program compresses a bundle under Wine: a Windows
# program reads every file back through the header's decoder, and the stored
# members are whole gzip files of the originals. A file larger than a
# worker keeps in memory goes through a temporary file on the way.
#   compress_wine_test.sh QUILLBYTE-CLI.EXE
set -uo pipefail
exe=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export WINEDEBUG=-all
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
command -v i686-w64-mingw32-gcc > /dev/null || { echo "FAIL: i686-w64-mingw32-gcc is missing (scripts/deps.sh)"; exit 1; }

mkdir -p tree/headers tree/raw members
cp /usr/include/linux/[a-f]*.h tree/headers/
head -c 5000000 /dev/urandom > tree/raw/random.bin
head -c 4500000 /dev/urandom | base64 > tree/raw/base64.txt
for k in $(seq 1 40); do cat /usr/include/stdlib.h; done > tree/raw/large.h
: > tree/raw/empty.txt

wine "$exe" --bundle web -t i386-windows --compress gzip --compress-level 6 tree > out.txt 2> err.txt ||
  fail "the bundle was not written: $(cat err.txt)"
grep -q "^Compressed with gzip at level 6: [1-9][0-9]* of [0-9]* files" out.txt || fail "report: $(cat out.txt)"
ls ./*.tmp > /dev/null 2>&1 && fail "temporary files were left: $(ls ./*.tmp)"

if i686-w64-mingw32-gcc -std=c99 -Wall -Wextra -pedantic -Werror -O1 -I. -o read.exe \
     "$here/read_compressed.c" web.obj > build.txt 2>&1; then
  wine ./read.exe tree members > read.txt 2>&1 || fail "the Windows program: $(tr -d '\r' < read.txt)"
else
  fail "the Windows program does not build: $(cat build.txt)"
fi
members=0
while read -r index path; do
  path=${path%$'\r'}
  members=$((members + 1))
  cmp -s <(zcat "members/$index.gz") "tree/$path" || fail "$path: zcat differs from the source"
done < members/members.txt
grep -q " raw/large.h" members/members.txt || fail "raw/large.h was not stored compressed"
grep -q " raw/base64.txt" members/members.txt || fail "raw/base64.txt was not stored compressed"
grep -q " raw/random.bin" members/members.txt && fail "raw/random.bin was stored compressed"

[[ $failures == 0 ]] && echo "ok: $members files stored compressed, read back by a Windows program"
exit $((failures > 0))
