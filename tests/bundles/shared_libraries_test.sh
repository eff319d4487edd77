#!/usr/bin/env bash
# Two shared libraries (Linux .so, or Windows DLLs run under Wine), each with
# a bundle of the same name, loaded into one program that has a bundle of
# that name too: each module finds its own files, and no library exports its
# bundle unless --export asks for it.
#   shared_libraries_test.sh QUILLBYTE linux|windows
set -uo pipefail
quillbyte=$1
platform=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export WINEDEBUG=-all
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

case $platform in
  linux) target=x86_64-linux cc=gcc suffix=.o library=lib%s.so program=./main run=() ;;
  windows) target=x86_64-windows cc=x86_64-w64-mingw32-gcc suffix=.obj library=%s.dll program=./main.exe run=(wine) ;;
  *) echo "FAIL: no platform $platform"; exit 1 ;;
esac
for tool in "$cc" ${run[0]:+"${run[0]}"}; do
  command -v "$tool" > /dev/null || { echo "FAIL: $tool is missing (scripts/deps.sh installs it)"; exit 1; }
done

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

# The names a library exports.
exports() {  # library
  if [[ $platform == linux ]]; then
    nm -D --defined-only "$1"
  else
    x86_64-w64-mingw32-objdump -p "$1" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p'
  fi
}

# build EXPORT(0/1): the bundles, the libraries and the program.
build() {
  local export=() who lib
  [[ $1 == 1 ]] && export=(--export)
  for who in a b program; do
    "$quillbyte" --bundle assets -t "$target" -z -q "${export[@]}" -C "out_$who" "files_$who" ||
      { fail "quillbyte for $who"; return 1; }
  done
  for lib in a b; do
    # shellcheck disable=SC2059
    "$cc" -Wall -Wextra -fPIC -shared -I"out_$lib" -o "$(printf "$library" "$lib")" "lib$lib.c" \
      "out_$lib/assets$suffix" || { fail "the library $lib does not build"; return 1; }
  done
  if [[ $platform == linux ]]; then
    "$cc" -Wall -Wextra -I out_program -o main main.c out_program/assets.o -L. -la -lb \
      -Wl,-rpath,"$work" || { fail "the program does not build"; return 1; }
  else
    "$cc" -Wall -Wextra -I out_program -o main.exe main.c out_program/assets.obj a.dll b.dll ||
      { fail "the program does not build"; return 1; }
  fi
}

if build 0; then
  out=$("${run[@]}" "$program" 2>&1 | tr -d '\r')
  [[ $out == "a 3, b 2, program 2" ]] || fail "each module should see its own bundle: have '$out'"
  for lib in a b; do
    # shellcheck disable=SC2059
    file=$(printf "$library" "$lib")
    if exports "$file" | grep quillbyte > /dev/null; then
      fail "$file exports its bundle: $(exports "$file" | grep quillbyte)"
    fi
  done
  echo "$platform, hidden: $out"
fi
if build 1; then
  for lib in a b; do
    # shellcheck disable=SC2059
    file=$(printf "$library" "$lib")
    exports "$file" | grep 'assets_quillbyte_bundle' > /dev/null || fail "with --export $file does not export its bundle"
  done
  echo "$platform, --export: the libraries export assets_quillbyte_bundle"
fi

if ((failures > 0)); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "each shared library sees its own bundle"
