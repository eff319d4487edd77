#!/usr/bin/env bash
# The decoder's text as bundle headers get it: the very file, and quiet under
# every compiler and language version with the warnings projects turn on,
# whether a program calls it or not and however many headers carry it.
# inflate_header_test.sh DUMP SOURCE WORK
set -uo pipefail
dump=$1 source=$2 work=$3
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

"$dump" > inflate.h || fail "the text could not be written"
cmp -s inflate.h "$source" || fail "the text differs from $source"

# Two headers carrying it, nothing called.
printf '#include "inflate.h"\n#include "inflate.h"\nint unused_decoder;\n' > unused.c
# A call, whose result is checked: an empty member (a final empty stored block).
cat > called.c << 'END'
#include "inflate.h"
int main(void) {
  static const unsigned char member[] = {0x1f, 0x8b, 8, 0, 0, 0, 0, 0, 0, 3, 1, 0, 0, 0xff,
                                         0xff, 0, 0, 0, 0, 0, 0, 0, 0};
  unsigned char out[1];
  size_t size = 1;
  return quillbyte_gunzip_v1(member, sizeof member, out, sizeof out, &size) != 0 || size != 0;
}
END

common="-Wall -Wextra -pedantic -Werror -Wconversion -Wsign-conversion -Wshadow -Wcast-qual"
for compiler in "gcc -std=c99" "gcc -std=c17" "clang-14 -std=c99" "clang-14 -std=c11" \
                "g++ -std=c++11 -x c++" "g++ -std=c++20 -x c++" \
                "clang++-14 -std=c++11 -x c++" "clang++-14 -std=c++17 -x c++"; do
  flags=$common
  [[ $compiler == *++* ]] && flags+=" -Wold-style-cast -Wzero-as-null-pointer-constant"
  # shellcheck disable=SC2086
  $compiler $flags -O2 -c -o unused.o unused.c > build.txt 2>&1 ||
    fail "$compiler, nothing called: $(cat build.txt)"
  # shellcheck disable=SC2086
  if $compiler $flags -O2 -o called called.c > build.txt 2>&1; then
    ./called || fail "$compiler: the empty member was not decoded"
  else
    fail "$compiler, called: $(cat build.txt)"
  fi
done

if ((failures > 0)); then
  echo "$failures case(s) failed"
  exit 1
fi
echo "the decoder's text is the source and compiles quietly everywhere"
