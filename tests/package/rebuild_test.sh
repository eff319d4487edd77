#!/usr/bin/env bash
# What a rebuild does after a change of an embedded file, with the example's
# Makefile and with CMake's Ninja and Makefiles generators: the step of that
# file runs, the link only where the object's bytes changed (with Ninja, which
# looks at the outputs again after a step), nothing is compiled unless a
# header's text changed (a size in it), and a second build then has nothing
# left to do. The
# bundle's data is linked from its one object, never copied into an archive.
#   rebuild_test.sh --source DIR --build DIR --work DIR [--installed DIR]
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
read_arguments "$@"
need cmake ninja make cc ar

rm -rf "$work" && mkdir -p "$work"
use_installed
quillbyte=$prefix/bin/quillbyte

# change FILE HOW: touch (same bytes), same-size (other bytes, same size) or
# longer (other bytes, one more).
change() {
  local file=$1 how=$2
  sleep 1
  case $how in
    touch) touch "$file" ;;
    same-size) python3 -c 'import sys; p = sys.argv[1]; d = bytearray(open(p, "rb").read())
d[-1] ^= 1; open(p, "wb").write(d)' "$file" ;;
    longer) printf 'x' >> "$file" ;;
  esac
}

# --- The example's Makefile -------------------------------------------------
example=$work/example
cp -r "$source_dir/examples/embed" "$example"
mkdir -p "$work/make"
run_make() { make -j2 -C "$work/make" -f "$example/Makefile" QUILLBYTE="$quillbyte" "$@"; }
if run_make > "$work/make.log" 2>&1; then
  # file|change|what the rebuild runs: the embed steps' labels, whether it compiles
  for case in "logo.png|touch|logo_png|no" "message.txt|same-size|message_txt|no" \
    "message.txt|longer|message_txt|yes" "logo.png|touch|logo_png|no"; do
    IFS='|' read -r file how steps compiles <<< "$case"
    name="make, $file $how"
    change "$example/$file" "$how"
    run_make > "$work/make.rebuild.log" 2>&1 || { fail "$name: rebuild failed: $(cat "$work/make.rebuild.log")"; continue; }
    ran=$(grep -o -- "-l [a-z_]*" "$work/make.rebuild.log" | cut -c4- | tr '\n' ' ')
    [[ $ran == "$steps " ]] || fail "$name: the rebuild embedded [${ran% }], want [$steps]"
    compiled=no
    grep -q -- "-c -o main.o" "$work/make.rebuild.log" && compiled=yes
    [[ $compiled == "$compiles" ]] || fail "$name: main.c compiled: $compiled, want $compiles"
    "$work/make/embed_example" > "$work/make.report" 2>&1 || fail "$name: the program exited with $?"
    check_example_report "$name" "$work/make.report" "$example"
    # Settled: a second make runs nothing. (make -q cannot tell: it takes a
    # header older than its object for one to make, not knowing that making
    # it runs nothing.)
    run_make --no-print-directory > "$work/make.again.log" 2>&1
    [[ $(cat "$work/make.again.log") == "make: 'embed_example' is up to date." ]] ||
      fail "$name: a second make still did: $(cat "$work/make.again.log")"
  done
else
  fail "make: $(tail -20 "$work/make.log")"
fi

# --- CMake --------------------------------------------------------------------
project=$work/project
mkdir -p "$project/data"
printf 'alpha' > "$project/data/a.txt"
printf 'note' > "$project/note.txt"
cat > "$project/CMakeLists.txt" << 'EOF'
cmake_minimum_required(VERSION 3.20)
project(rebuild C)
find_package(Quillbyte REQUIRED)
quillbyte_add_resources(assets DIRECTORY data)
# A static library between the bundle and the program: the program links the
# bundle's object through it.
add_library(pages STATIC pages.c)
target_link_libraries(pages PUBLIC assets)
add_executable(app main.c)
target_link_libraries(app PRIVATE pages)
quillbyte_embed(app FILES note.txt ZERO_TERMINATE)
EOF
cat > "$project/pages.c" << 'EOF'
#include "assets.h"
const char *page(const char *path, size_t *size) {
  struct quillbyte_file file = assets_find(path);
  *size = file.size;
  return (const char *)file.data;
}
EOF
cat > "$project/main.c" << 'EOF'
#include <stdio.h>
#include "note_txt.h"
const char *page(const char *path, size_t *size);
int main(void) {
  size_t size = 0;
  const char *text = page("a.txt", &size);
  if (text == NULL) return 1;
  printf("%.*s %s\n", (int)size, text, (const char *)note_txt);
  return 0;
}
EOF

# The steps a verbose build log shows, by name, in a fixed order.
steps() {
  local log=$1 found=()
  grep -q -- "--bundle assets" "$log" && found+=(bundle)
  grep -q -- "-l note_txt" "$log" && found+=(embed)
  grep -qE -- " -c [^ ]*\.c( |$)" "$log" && found+=(compile)
  grep -qE -- "( |/)(ar|ranlib) " "$log" && found+=(archive)
  grep -qE -- " -o app( |$)" "$log" && found+=(link)
  echo "${found[*]}"
}

for generator in Ninja "Unix Makefiles"; do
  name=${generator// /-}
  configure_and_build -v "$name" "$project" -G "$generator" -DCMAKE_PREFIX_PATH="$prefix" || continue
  build=$work/$name
  # The data is linked once, from its object: no archive holds it.
  [[ -z $(find "$build" -name 'libassets*') ]] || fail "$name: an archive of the bundle was made: $(find "$build" -name 'libassets*')"
  members=$(ar t "$build/libpages.a" | tr '\n' ' ')
  [[ $members == "pages.c.o " ]] || fail "$name: libpages.a holds [$members], want only pages.c.o"
  # file|change|Ninja's steps|Makefiles' steps
  for case in "data/a.txt|touch|bundle|bundle link" "data/a.txt|same-size|bundle link|bundle link" \
    "note.txt|touch|embed|embed link" "note.txt|longer|embed compile link|embed compile link" \
    "data/a.txt|longer|bundle link|bundle link"; do
    IFS='|' read -r file how ninja_steps make_steps <<< "$case"
    want=$ninja_steps
    [[ $generator == Ninja ]] || want=$make_steps
    label="$name, $file $how"
    change "$project/$file" "$how"
    cmake --build "$build" -v > "$work/$name.rebuild.log" 2>&1 ||
      { fail "$label: rebuild failed: $(tail -20 "$work/$name.rebuild.log")"; continue; }
    [[ $(steps "$work/$name.rebuild.log") == "$want" ]] ||
      fail "$label: the rebuild ran [$(steps "$work/$name.rebuild.log")], want [$want]"
    report=$("$build/app" 2>&1) || fail "$label: the program exited with $?"
    [[ $report == "$(cat "$project/data/a.txt") $(cat "$project/note.txt")" ]] ||
      fail "$label: the program printed [$report]"
    cmake --build "$build" -v > "$work/$name.again.log" 2>&1
    [[ -z $(steps "$work/$name.again.log") ]] ||
      fail "$label: a second build still ran [$(steps "$work/$name.again.log")]"
  done
done

finish
