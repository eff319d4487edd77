#!/usr/bin/env bash
# A header and a module of different index formats never meet unnoticed:
# linking one with the other, or including headers of both formats in one
# file, fails with a message that names the cause. format1/ holds a bundle
# "old" (one file, hello.txt) as the first format wrote it, header and
# x86_64 Linux module.
#   format_mismatch_test.sh QUILLBYTE FORMAT1_DIR
set -uo pipefail
quillbyte=$(realpath "$1")
old=$(cd "$2" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

mkdir web new
printf 'from an older bundle\n' > web/hello.txt
(cd new && "$quillbyte" -q --bundle old -t x86_64-linux ../web && "$quillbyte" -q --bundle fresh -t x86_64-linux ../web) ||
  fail "the bundles could not be written"

cat > reads.c <<'C'
#include <stdio.h>
#include <string.h>
#include "old.h"
int main(void) {
  struct quillbyte_file f = old_find("hello.txt");
  return f.data != NULL && f.size == 21 && memcmp(f.data, "from an older bundle\n", 21) == 0 ? 0 : 1;
}
C
# Headers of both formats in one file, the older first and the newer first.
mkdir mixed
cp "$old/old.h" mixed/old.h
cp new/fresh.h mixed/fresh.h
printf '#include "old.h"\n#include "fresh.h"\nint main(void) { return (int)fresh_count(); }\n' > old_first.c
printf '#include "fresh.h"\n#include "old.h"\nint main(void) { return (int)fresh_count(); }\n' > new_first.c

# Each case: what it is, the header folder, the module, whether it builds,
# and what the compiler's or linker's message must hold when it does not.
cases=(
  "new header, new module|new|new/old.o|yes|"
  "old header, old module|$old|$old/old.o|yes|"
  "new header, old module|new|$old/old.o|no|old_quillbyte_bundle_v2"
  "old header, new module|$old|new/old.o|no|old_quillbyte_bundle'"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r what headers module builds message <<< "$entry"
  if gcc -std=c99 -I"$headers" reads.c "$module" -o reads 2> link.txt; then
    if [[ $builds == no ]]; then
      fail "$what: linked"
    elif ! ./reads; then
      fail "$what: linked, but the program did not read hello.txt"
    fi
  elif [[ $builds == yes ]]; then
    fail "$what: did not link: $(cat link.txt)"
  elif ! grep -q "undefined reference to .$message" link.txt; then
    fail "$what: the linker's message does not name $message: $(cat link.txt)"
  fi
done

# Headers of both formats in one file: refused; where the older comes first,
# in the newer one's own words.
for file in old_first.c new_first.c; do
  if gcc -std=c99 -fsyntax-only -Imixed "$file" 2> compile.txt; then
    fail "$file: headers of both formats compiled together"
  elif [[ $file == old_first.c ]] && ! grep -q "older Quillbyte" compile.txt; then
    fail "$file: the message does not name the cause: $(cat compile.txt)"
  fi
done

[[ $failures == 0 ]] && echo "ok: headers and modules of another format are refused"
exit $((failures > 0))
