#!/usr/bin/env bash
# Two shared libraries, each with a bundle of the same name, loaded into one
# program that has a bundle of that name too: each module finds its own
# files, and no library exports its bundle unless --export asks for it.
#   shared_libraries_test.sh QUILLBYTE
set -uo pipefail
quillbyte=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

for who in a b program; do
  mkdir -p "files_$who/img" "out_$who"
  printf '%s' "$who" > "files_$who/who.txt"
  printf '%s logo' "$who" > "files_$who/img/logo.png"
done
printf 'only in a' > files_a/only-a.txt

for lib in a b; do
  cat > "lib$lib.c" <<EOF
#include "assets.h"
const char *${lib}_who(void) {
  struct quillbyte_file f = assets_find("who.txt");
  return f.data != NULL ? (const char *)f.data : "nothing";
}
unsigned long ${lib}_count(void) { return (unsigned long)assets_count(); }
EOF
done
cat > main.c <<'EOF'
#include <stdio.h>
#include <string.h>
#include "assets.h"
const char *a_who(void);
const char *b_who(void);
unsigned long a_count(void);
unsigned long b_count(void);
int main(void) {
  struct quillbyte_file mine = assets_find("who.txt");
  printf("%s %lu, %s %lu, %s %lu\n", a_who(), a_count(), b_who(), b_count(),
         mine.data != NULL ? (const char *)mine.data : "nothing", (unsigned long)assets_count());
  return 0;
}
EOF

# build EXPORT(0/1): the bundles, the libraries and the program.
build() {
  local export=() who
  [[ $1 == 1 ]] && export=(--export)
  for who in a b program; do
    "$quillbyte" --bundle assets -t x86_64-linux -z "${export[@]}" -C "out_$who" "files_$who" > /dev/null ||
      { fail "quillbyte for $who"; return 1; }
  done
  for lib in a b; do
    gcc -Wall -Wextra -fPIC -shared -I"out_$lib" -o "lib$lib.so" "lib$lib.c" "out_$lib/assets.o" ||
      { fail "lib$lib.so does not build"; return 1; }
  done
  gcc -Wall -Wextra -I out_program -o main main.c out_program/assets.o -L. -la -lb -Wl,-rpath,"$work" ||
    { fail "the program does not build"; return 1; }
}

if build 0; then
  out=$(./main 2>&1)
  [[ $out == "a 3, b 2, program 2" ]] || fail "each module should see its own bundle: have '$out'"
  for lib in a b; do
    if nm -D --defined-only "lib$lib.so" | grep -q quillbyte; then
      fail "lib$lib.so exports its bundle: $(nm -D --defined-only "lib$lib.so" | grep quillbyte)"
    fi
  done
  echo "hidden: $out"
fi
if build 1; then
  for lib in a b; do
    nm -D --defined-only "lib$lib.so" | grep -q ' assets_quillbyte_bundle$' ||
      fail "with --export lib$lib.so does not export its bundle"
  done
  echo "--export: the libraries export assets_quillbyte_bundle"
fi

if ((failures > 0)); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "each shared library sees its own bundle"
