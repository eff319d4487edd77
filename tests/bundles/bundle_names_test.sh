#!/usr/bin/env bash
# Bundle names: those whose header would not compile or would stand in for a
# standard header are refused, with nothing written; every name taken gives
# a header that compiles, links and finds its file as C and as C++, beside
# the standard headers, included before and after it.
#   bundle_names_test.sh QUILLBYTE
set -uo pipefail
quillbyte=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
mkdir tree && printf 'hello' > tree/hello.txt

# Refused: a macro (NULL, EOF, stdin), a standard header (string, stdio,
# stddef, time, errno: NAME.h would be included for it), what the header
# uses or declares into (size_t, memcmp, strlen, std, quillbyte), what the
# C library declares beside them (index, random), and what a development
# build's header includes (opendir, windows: <windows.h>).
for name in NULL EOF stdin string stdio stddef time errno size_t memcmp strlen std quillbyte opendir windows \
            quillbyte_file index random; do
  rm -rf out && mkdir out
  if "$quillbyte" --bundle "$name" -t x86_64-linux -C out tree > out.txt 2> err.txt; then
    fail "'$name' was taken"
  else
    grep -q "the bundle name '$name' is taken by the C or C++ standard library" err.txt ||
      fail "'$name': the message was '$(cat err.txt)'"
  fi
  [[ -z $(ls -A out) ]] || fail "'$name': files were written: $(ls -A out)"
done

# Taken: names near those refused, and the header's own words. Each name's
# header is compiled in a unit of its own, beside the standard headers; the
# units of one compiler are linked into one program (with every bundle) that
# reports the names whose file it did not find.
cat > use.c <<'EOF2'
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include BUNDLE_HEADER
#include <stddef.h>
int CHECK(void) {
  struct quillbyte_file file = CALL(find)("hello.txt");
  return CALL(count)() == 1 && file.size == 5 && memcmp(file.data, "hello", 5) == 0 ? 0 : 1;
}
EOF2
# The standard headers before the bundle's are compiled once per compiler
# (a precompiled header: the same text, read faster).
cat > before.hpp <<'EOF2'
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>
EOF2
cat > use.cpp <<'EOF2'
#include "before.hpp"
#include BUNDLE_HEADER
#include <algorithm>
#include <iterator>
int CHECK() {
  const quillbyte::file file = BUNDLE::find(std::string("hello.txt"));
  return file && BUNDLE::count() == 1 && std::string(file.begin(), file.end()) == "hello" ? 0 : 1;
}
EOF2
taken=()
for name in assets Main map vector iterator string_view strings_ stdio_ Time Errno std_ \
            index_html file files folder count find at detail file_list quillbyte_assets; do
  mkdir -p "out/$name"
  if ! "$quillbyte" --bundle "$name" -t x86_64-linux -C "out/$name" tree > out.txt 2> err.txt; then
    fail "'$name' was refused: $(cat err.txt)"
    continue
  fi
  taken+=("$name")
done
for compiler in "gcc -std=c99" "gcc -std=c11" "gcc -std=gnu11" "g++ -std=c++11" "g++ -std=c++17" \
                "g++ -std=gnu++17"; do
  source=use.c
  [[ $compiler == g++* ]] && source=use.cpp
  rm -f ./*.o use driver.c* before.hpp.gch
  # shellcheck disable=SC2086
  if [[ $source == use.cpp ]] &&
     ! $compiler -Wall -Wextra -pedantic -Werror -x c++-header -o before.hpp.gch before.hpp > build.txt 2>&1; then
    fail "the standard headers with $compiler: $(head -5 build.txt)"
  fi
  objects=() checks=""
  for name in "${taken[@]}"; do
    define="-DCALL(f)=${name}_##f"
    [[ $source == use.cpp ]] && define="-DBUNDLE=$name"
    # shellcheck disable=SC2086
    if ! $compiler -Wall -Wextra -pedantic -Werror -Iout/$name "-DBUNDLE_HEADER=\"$name.h\"" "$define" \
           "-DCHECK=check_$name" -c -o "use_$name.o" "$source" > build.txt 2>&1; then
      fail "'$name' with $compiler: $(head -5 build.txt)"
      continue
    fi
    objects+=("use_$name.o" "out/$name/$name.o")
    checks+="int check_$name(void);"$'\n'"if (check_$name() != 0) { puts(\"$name\"); failed = 1; }"$'\n'
  done
  ((${#objects[@]})) || continue
  {
    echo '#include <stdio.h>'
    grep '^int ' <<< "$checks"
    echo 'int main(void) {'
    echo '  int failed = 0;'
    grep '^if ' <<< "$checks"
    echo '  return failed;'
    echo '}'
  } > "driver.${source##*.}"
  # shellcheck disable=SC2086
  if ! $compiler -Wall -Wextra -Werror -o use "driver.${source##*.}" "${objects[@]}" > build.txt 2>&1; then
    fail "the names with $compiler do not link together: $(head -5 build.txt)"
  elif ! ./use > missed.txt; then
    for name in $(cat missed.txt); do
      fail "'$name' with $compiler: the program did not find its file"
    done
    [[ -s missed.txt ]] || fail "the program of $compiler ended before it checked every name"
  fi
done

if ((failures > 0)); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "bundle names: the refused are refused, the taken compile as C and C++"
