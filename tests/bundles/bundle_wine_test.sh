#!/usr/bin/env bash
# The Windows command-line program bundles a folder under Wine: names outside
# any code page are stored exactly (no look-alike, a fullwidth letter kept
# apart from its ASCII twin), device names (aux, nul.txt) are files and
# folders like any other, a prefix may use '\', and a Windows program finds
# the files by those names.
#   bundle_wine_test.sh QUILLBYTE-CLI.EXE
set -uo pipefail
exe=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export WINEDEBUG=-all
# Wine maps file names through the locale.
[[ $(locale charmap 2>/dev/null) == UTF-8 ]] || export LC_ALL=C.UTF-8
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
command -v i686-w64-mingw32-gcc > /dev/null || { echo "FAIL: i686-w64-mingw32-gcc is missing (scripts/deps.sh)"; exit 1; }

mkdir -p "data/sub dir"
printf 'Japanese' > data/データ.txt
printf 'fullwidth' > data/ａ.txt
printf 'plain' > data/a.txt
printf 'tilde' > "data/sub dir/ñ.bin"
# Names Windows would take for devices, were they not full paths.
mkdir -p data/aux
printf 'device name' > data/aux/nul.txt
printf 'data\n' > args.rsp

wine "$exe" --bundle d -t i386-windows --prefix 'web\assets' --depfile d.d @args.rsp > out.txt 2> err.txt ||
  fail "the bundle was not written: $(cat err.txt)"
grep -q "^Bundle 'd': 5 files, 38 bytes" out.txt || fail "report: $(cat out.txt)"
grep -q 'data\\データ.txt' d.d || fail "the dependency file lacks data\\データ.txt: $(cat d.d)"

cat > check.c <<'EOF'
#include <stdio.h>
#include <string.h>
#include "d.h"
static int Has(const char *path, const char *bytes) {
  struct quillbyte_file f = d_find(path);
  if (f.data == NULL || f.size != strlen(bytes) || memcmp(f.data, bytes, f.size) != 0) {
    printf("FAIL: '%s'\n", path);
    return 0;
  }
  return 1;
}
int main(void) {
  size_t i;
  int ok = Has("web/assets/\xE3\x83\x87\xE3\x83\xBC\xE3\x82\xBF.txt", "Japanese") &
           Has("web/assets/\xEF\xBD\x81.txt", "fullwidth") & Has("web/assets/a.txt", "plain") &
           Has("web/assets/sub dir/\xC3\xB1.bin", "tilde") & Has("web/assets/aux/nul.txt", "device name");
  for (i = 0; i < d_count(); ++i) printf("%s\n", d_at(i).path);
  return ok && d_count() == 5 ? 0 : 1;
}
EOF
if i686-w64-mingw32-gcc -std=c99 -Wall -Wextra -pedantic -Werror -o check.exe check.c d.obj > build.txt 2>&1; then
  out=$(wine ./check.exe 2>&1 | tr -d '\r'; exit "${PIPESTATUS[0]}") || fail "the Windows program: $out"
  want=$(printf '%s\n' web/assets/a.txt web/assets/aux/nul.txt "web/assets/sub dir/ñ.bin" web/assets/データ.txt \
    web/assets/ａ.txt)
  [[ $out == "$want" ]] || fail "stored names in byte order: have [$out], want [$want]"
else
  fail "the Windows program does not build: $(cat build.txt)"
fi

# A file given in another case than its own is stored as the file system
# spells it; a C1 control character (U+0085, a line break to some readers)
# in a name is refused like any other; bytes that are not UTF-8 (here from an
# argument file) are shown as \xNN, never echoed raw.
mkdir cased c1
printf 'cased' > cased/Mixed.Case.txt
wine "$exe" --bundle c -t i386-windows -m c.obj -H c.h cased/MIXED.CASE.TXT > out.txt 2> err.txt ||
  fail "a file given in another case: $(cat err.txt)"
grep -a -q 'Mixed\.Case\.txt' c.obj && ! grep -a -q 'MIXED\.CASE\.TXT' c.obj ||
  fail "a file given in another case is not stored as its folder spells it: $(grep -a -o '[A-Za-z.]*[Cc][Aa][Ss][Ee][A-Za-z.]*' c.obj)"
printf 'x' > c1/next$'\xC2\x85'line
wine "$exe" --bundle k -t i386-windows -m k.obj -H k.h c1 > out.txt 2> err.txt && fail "a name with U+0085 was bundled"
grep -q "next\\\\xC2\\\\x85line': its name holds a control character" err.txt || fail "U+0085: $(cat err.txt)"
[[ -e k.obj || -e k.h ]] && fail "U+0085: files were written"
printf 'gone-\xFF\n' > latin1.rsp
wine "$exe" --bundle k -t i386-windows -m k.obj -H k.h @latin1.rsp > out.txt 2> err.txt && fail "a path that is not UTF-8 was bundled"
grep -q "'gone-\\\\xFF'" err.txt && ! LC_ALL=C grep -q $'\xFF' err.txt || fail "not UTF-8: $(od -c err.txt | head)"

if ((failures > 0)); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "the Windows program bundles names outside any code page exactly"
