#!/usr/bin/env bash
# A project uses Quillbyte as its README says: installed to a prefix and found
# with find_package, or built with Meson or make (built from Quillbyte's source
# through FetchContent: the test bundle_cmake). The example program is built
# and run natively, for 32-bit Windows and for 64-bit Windows (under Wine);
# editing one embedded file regenerates only its object.
#   example_test.sh --source DIR --build DIR --work DIR [--installed DIR]
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
read_arguments "$@"
need cmake ninja meson make cc objdump python3 wine i686-w64-mingw32-gcc-posix x86_64-w64-mingw32-gcc-posix \
  i686-w64-mingw32-objdump x86_64-w64-mingw32-objdump
wine64=$(command -v wine64 || echo /usr/lib/wine/wine64)
[[ -x $wine64 ]] || { echo "FAIL: wine64 not found (package wine64)"; exit 1; }
if [[ -z ${WINEPREFIX:-} ]]; then
  export WINEPREFIX=${QUILLBYTE_WINEPREFIX:-$work/wineprefix}
fi
export WINEDEBUG=-all

rm -rf "$work" && mkdir -p "$work"
# The example is copied so that touching its files leaves the source tree alone.
example=$work/example
cp -r "$source_dir/examples/embed" "$example"

use_installed
for file in bin/quillbyte lib/cmake/Quillbyte/QuillbyteConfig.cmake \
  lib/cmake/Quillbyte/QuillbyteConfigVersion.cmake share/man/man1/quillbyte.1.gz \
  share/doc/quillbyte/README.md share/doc/quillbyte/LICENSE; do
  [[ -f $prefix/$file ]] || fail "install: no $file"
done
"$prefix/bin/quillbyte" --version | grep '^quillbyte [0-9]' > /dev/null || fail "installed program: no --version"
# The manual page must render without a warning, and its date must be one.
man_page=$(gzip -dc "$prefix/share/man/man1/quillbyte.1.gz")
warnings=$(groff -man -Tutf8 -ww -z <<< "$man_page" 2>&1)
[[ -z $warnings ]] || fail "manual page: $warnings"
date=$(sed -n 's/^\.TH [^ ]* [^ ]* "\([^"]*\)".*/\1/p' <<< "$man_page")
[[ $date =~ ^[0-9]{4}-[0-9]{2}-[0-9]{2}$ ]] && date -d "$date" > /dev/null 2>&1 ||
  fail "manual page: the date '$date' is no YYYY-MM-DD date"

# The version file accepts requests of the same major version up to this one.
mkdir -p "$work/version"
printf 'cmake_minimum_required(VERSION 3.20)\nproject(v LANGUAGES NONE)\nfind_package(Quillbyte ${WANT} REQUIRED)\n' \
  > "$work/version/CMakeLists.txt"
installed=$("$prefix/bin/quillbyte" --version | awk 'NR == 1 {print $2}')
major=${installed%%.*}
for case in "$major.0|0" "$installed|0" "$((major + 1)).0|1" "$((major - 1)).9|1"; do
  want=${case%|*} refused=${case#*|}
  cmake -S "$work/version" -B "$work/version/$want" -DWANT="$want" -DCMAKE_PREFIX_PATH="$prefix" \
    > "$work/version/$want.log" 2>&1
  code=$?
  if ((refused == 0 && code != 0)); then
    fail "find_package(Quillbyte $want) refused version $installed: $(tail -5 "$work/version/$want.log")"
  elif ((refused == 1 && code == 0)); then
    fail "find_package(Quillbyte $want) took version $installed"
  fi
done

# build NAME [CMAKE ARGS...]: configures and builds the example in $work/NAME.
build() { configure_and_build -v "$1" "$example" -G Ninja "${@:2}"; }

# run NAME RUNNER [OBJDUMP FORMAT]: runs the example of build NAME with
# RUNNER (a Windows program: after checking that OBJDUMP calls it FORMAT) and
# checks its report.
run() {
  local name=$1 runner=$2 objdump=${3:-} format=${4:-}
  local program=$work/$name/embed_example
  if [[ -n $format ]]; then
    program+=.exe
    "$objdump" -f "$program" | grep "file format $format$" > /dev/null ||
      fail "$name: the program is not $format: $("$objdump" -f "$program" | grep format)"
  fi
  "$runner" "$program" > "$work/$name.report" 2>&1 || fail "$name: the program exited with $?"
  check_example_report "$name" "$work/$name.report" "$example"
}

# sections NAME OBJDUMP SECTION: the picture's object of build NAME holds it
# in the read-only SECTION on a 16-byte boundary, as the example asks.
sections() {
  local object
  object=$(ls "$work/$1/quillbyte_embed/embed_example/"logo_png.o*)
  "$2" -h "$object" | grep -E "^ *[0-9]+ $3 .* 2\*\*4$" > /dev/null ||
    fail "$1: logo.png is not in $3 aligned to 16: $("$2" -h "$object" | grep -A1 '^ *[0-9]')"
}

# The commands that embedded a file in the last build of NAME, one a line.
embed_commands() { grep -o "quillbyte_embed/embed_example && [^ ]*quillbyte[^ ]* .*" "$work/$1.build.log"; }

find_installed=(-DCMAKE_PREFIX_PATH="$prefix")
if build native "${find_installed[@]}"; then
  run native env
  sections native objdump '\.rodata'
  commands=$(embed_commands native)
  grep -q -- "-t x86_64-linux .*logo.png" <<< "$commands" || fail "native: no x86_64-linux object for logo.png: $commands"
  grep -q -- "-z .*message.txt" <<< "$commands" || fail "native: message.txt not zero-terminated: $commands"
fi
if build win32 -DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/i686-w64-mingw32.cmake" "${find_installed[@]}"; then
  run win32 wine i686-w64-mingw32-objdump pei-i386
  sections win32 i686-w64-mingw32-objdump '\.rdata'
  for object in logo_png message_txt; do
    i686-w64-mingw32-objdump -t "$work/win32/quillbyte_embed/embed_example/$object.obj" |
      grep -q ' 0x00000001 @feat\.00$' || fail "win32: $object.obj is not marked SafeSEH-compatible"
  done
  grep -q -- "-t i386-windows .*--no-include" <(embed_commands win32) || fail "win32: $(embed_commands win32)"
fi
if build win64 -DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/x86_64-w64-mingw32.cmake" "${find_installed[@]}"; then
  run win64 "$wine64" x86_64-w64-mingw32-objdump pei-x86-64
  sections win64 x86_64-w64-mingw32-objdump '\.rdata'
  grep -q -- "-t x86_64-windows .*--no-include" <(embed_commands win64) || fail "win64: $(embed_commands win64)"
fi

# Touching one embedded file runs its step and no other; the step leaves the
# object as it was (same bytes, same time), so nothing is linked; a second
# build then has nothing to do.
touch "$example/logo.png"
for name in native win32 win64; do
  [[ -d $work/$name ]] || continue
  dir=$work/$name/quillbyte_embed/embed_example
  object=$(cd "$dir" && ls message_txt.o*)
  touched=$(cd "$dir" && ls logo_png.o*)
  before=$(stat -c %y "$dir/$object")
  touched_before=$(stat -c %y "$dir/$touched")
  cmake --build "$work/$name" -v > "$work/$name.build.log" 2>&1 || fail "$name: rebuild failed"
  commands=$(embed_commands "$name")
  [[ $(wc -l <<< "$commands") == 1 && $commands == *logo.png* ]] ||
    fail "$name: after touching logo.png the rebuild ran: ${commands:-no quillbyte command}"
  [[ $(stat -c %y "$dir/$object") == "$before" ]] || fail "$name: $object was written again"
  [[ $(stat -c %y "$dir/$touched") == "$touched_before" ]] || fail "$name: $touched was written again"
  grep -qE -- " -o embed_example(\.exe)?( |$)" "$work/$name.build.log" && fail "$name: the touched file's unchanged object was linked again"
  cmake --build "$work/$name" > "$work/$name.again.log" 2>&1
  grep -q "no work to do" "$work/$name.again.log" ||
    fail "$name: a build after the rebuild still did: $(cat "$work/$name.again.log")"
done

# The same example built with Meson (the program found on PATH) and with plain
# make, natively and for 32-bit Windows; editing one file embeds it again and
# links, and compiles nothing.
cat > "$work/mingw32.cross" <<'CROSS'
[binaries]
c = 'i686-w64-mingw32-gcc-posix'
strip = 'i686-w64-mingw32-strip'
exe_wrapper = 'wine'

[host_machine]
system = 'windows'
cpu_family = 'x86'
cpu = 'i686'
endian = 'little'
CROSS
# meson NAME RUNNER [SETUP ARGS...]
meson_example() {
  local name=$1 runner=$2 suffix=
  shift 2
  [[ $runner == wine ]] && suffix=.exe
  if ! PATH=$prefix/bin:$PATH meson setup "$work/$name" "$example" "$@" > "$work/$name.log" 2>&1 ||
     ! PATH=$prefix/bin:$PATH meson compile -C "$work/$name" >> "$work/$name.log" 2>&1; then
    fail "$name: $(tail -20 "$work/$name.log")"
    return
  fi
  "$runner" "$work/$name/embed_example$suffix" > "$work/$name.report" 2>&1 || fail "$name: the program exited with $?"
  check_example_report "$name" "$work/$name.report" "$example"
  sleep 1
  touch "$example/message.txt"
  PATH=$prefix/bin:$PATH meson compile -C "$work/$name" > "$work/$name.touch.log" 2>&1 ||
    fail "$name: rebuild failed: $(tail -20 "$work/$name.touch.log")"
  grep -q 'message_txt' "$work/$name.touch.log" || fail "$name: message.txt was not embedded again"
  if grep -q 'Compiling' "$work/$name.touch.log"; then
    fail "$name: after touching message.txt the rebuild compiled: $(grep Compiling "$work/$name.touch.log")"
  fi
}
# make NAME RUNNER [MAKE VARIABLES...]
make_example() {
  local name=$1 runner=$2 suffix=
  shift 2
  [[ $runner == wine ]] && suffix=.exe
  mkdir -p "$work/$name"
  if ! make -C "$work/$name" -f "$example/Makefile" QUILLBYTE="$prefix/bin/quillbyte" "$@" \
       > "$work/$name.log" 2>&1; then
    fail "$name: $(tail -20 "$work/$name.log")"
    return
  fi
  "$runner" "$work/$name/embed_example$suffix" > "$work/$name.report" 2>&1 || fail "$name: the program exited with $?"
  check_example_report "$name" "$work/$name.report" "$example"
  sleep 1
  touch "$example/logo.png"
  make -C "$work/$name" -f "$example/Makefile" QUILLBYTE="$prefix/bin/quillbyte" "$@" \
    > "$work/$name.touch.log" 2>&1 || fail "$name: rebuild failed: $(tail -20 "$work/$name.touch.log")"
  grep -q -- '-l logo_png' "$work/$name.touch.log" || fail "$name: logo.png was not embedded again"
  if grep -q 'main\.c' "$work/$name.touch.log"; then
    fail "$name: after touching logo.png the rebuild compiled main.c: $(cat "$work/$name.touch.log")"
  fi
}
meson_example meson env
meson_example meson-win32 wine --cross-file "$work/mingw32.cross"
make_example make env
make_example make-win32 wine TARGET=i386-windows CC=i686-w64-mingw32-gcc-posix

finish
