#!/usr/bin/env bash
# The project in project/ built as its users build it: natively with Ninja and
# with Make, for 32-bit Windows (run under Wine), and with Ninja Multi-Config
# taking Quillbyte's source along. Each program checks the data it embeds;
# here the objects, the libraries' exported symbols and the steps a rebuild
# runs are checked.
#   embed_project_test.sh --source DIR --build DIR --work DIR [--installed DIR]
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
read_arguments "$@"
need cmake ninja make cc nm objdump wine i686-w64-mingw32-gcc-posix i686-w64-mingw32-objdump
if [[ -z ${WINEPREFIX:-} ]]; then
  export WINEPREFIX=${QUILLBYTE_WINEPREFIX:-$work/wineprefix}
fi
export WINEDEBUG=-all

rm -rf "$work" && mkdir -p "$work"
use_installed
project=$work/project
cp -r "$here/project" "$project"
# Each file holds its own name, which the programs compare with.
(cd "$project" && mkdir -p data a b &&
  for file in data/app-icon.png data/grüße.txt data/int data/main data/1st.bin a/logo.png \
    b/logo.png data/gen.in data/rw.bin data/message.txt data/object.bin; do
    printf '%s' "$file" > "$file"
  done)

# build NAME [CMAKE ARGS...]: configures and builds the project in $work/NAME.
build() { configure_and_build "$1" "$project" "${@:2}"; }

# run NAME DIR RUNNER: runs each program of build NAME in DIR; each says
# what it found wrong and exits with the number of faults.
run() {
  local name=$1 dir=$2 runner=$3 program suffix=
  [[ $runner == wine ]] && suffix=.exe
  for program in names two stat_user objs_user; do
    if ! (cd "$dir" && $runner "./$program$suffix") > "$work/$name.$program.log" 2>&1; then
      fail "$name: $program: $(tr -d '\r' < "$work/$name.$program.log" | grep -v ': ok$' | tr '\n' '|')"
    fi
  done
}

# sections NAME OBJDUMP RODATA: the data is read-only unless WRITABLE is given.
sections() {
  local dir=$work/$1/quillbyte_embed/names object section
  for entry in "logo_a|$3" "app_icon_png|$3" "rw_bin|\\.data"; do
    object=$(ls "$dir/${entry%%|*}".o*)
    section=${entry#*|}
    "$2" -h "$object" | grep -E "^ *[0-9]+ $section " > /dev/null ||
      fail "$1: $(basename "$object") is not in $section: $("$2" -h "$object" | grep -E '^ *[0-9]+ ')"
  done
}

# The steps Ninja ran in a build's log, one a line, without their numbers.
steps() { sed -n 's/^\[[0-9]*\/[0-9]*\] //p' "$1"; }

if build ninja -G Ninja -DCMAKE_PREFIX_PATH="$prefix"; then
  run ninja "$work/ninja" env
  sections ninja objdump '\.rodata'
  # Shared libraries keep their data to themselves.
  for library in libliba.so liblibb.so; do
    exported=$(nm -D --defined-only "$work/ninja/$library" | grep -w logo_png)
    [[ -z $exported ]] || fail "ninja: $library exports its data: $exported"
  done
  # Touching one file embeds it again; its object keeps its bytes and its
  # time, so nothing is linked or compiled, nothing is printed beside the
  # steps, and then there is nothing left to do.
  sleep 1
  touch "$project/data/app-icon.png"
  cmake --build "$work/ninja" > "$work/ninja.touch.log" 2>&1 || fail "ninja: rebuild failed"
  want="Embedding app-icon.png in names (x86_64-linux)"
  [[ $(steps "$work/ninja.touch.log") == "$want" ]] ||
    fail "ninja: after touching app-icon.png the rebuild ran $(steps "$work/ninja.touch.log" | wc -l) steps:"$'\n'"$(cat "$work/ninja.touch.log")"
  [[ $(grep -vc '^\[' "$work/ninja.touch.log") == 0 ]] ||
    fail "ninja: the rebuild printed more than its steps: $(grep -v '^\[' "$work/ninja.touch.log")"
  cmake --build "$work/ninja" > "$work/ninja.again.log" 2>&1
  grep -q "no work to do" "$work/ninja.again.log" ||
    fail "ninja: a build after the rebuild still did: $(cat "$work/ninja.again.log")"
  run ninja-touched "$work/ninja" env
fi

if build make -G "Unix Makefiles" -DCMAKE_PREFIX_PATH="$prefix"; then
  run make "$work/make" env
  sleep 1
  touch "$project/data/message.txt"
  cmake --build "$work/make" > "$work/make.touch.log" 2>&1 || fail "make: rebuild failed"
  compiled=$(grep 'Building C object' "$work/make.touch.log")
  [[ -z $compiled ]] || fail "make: after touching message.txt the rebuild compiled: $compiled"
  grep -q 'Embedding message.txt in stat' "$work/make.touch.log" ||
    fail "make: message.txt was not embedded again: $(cat "$work/make.touch.log")"
fi

if build win32 -G Ninja -DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/i686-w64-mingw32.cmake" \
  -DCMAKE_PREFIX_PATH="$prefix"; then
  run win32 "$work/win32" wine
  sections win32 i686-w64-mingw32-objdump '\.rdata'
  # A DLL exports its functions (GNU ld exports every symbol of a DLL that
  # names none), never the data.
  for library in libliba.dll liblibb.dll; do
    exports=$(i686-w64-mingw32-objdump -p "$work/win32/$library" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p')
    grep -q '_logo\|lib[ab]_logo' <<< "$exports" || fail "win32: $library exports no function: $exports"
    if grep -qw 'logo_png' <<< "$exports"; then fail "win32: $library exports its data: $exports"; fi
  done
fi

# Several configurations, with Quillbyte built along: the program is built
# once, and a second configuration embeds nothing again.
if build multi -G "Ninja Multi-Config" -DQUILLBYTE_SOURCE_DIR="$source_dir"; then
  built=$(grep -c 'Building Quillbyte for the build machine' "$work/multi.build.log")
  [[ $built == 1 ]] || fail "multi: the program was built $built times in the first build"
  cmake --build "$work/multi" --config Release > "$work/multi.release.log" 2>&1 ||
    fail "multi: Release build failed: $(tail -20 "$work/multi.release.log")"
  again=$(grep -E 'Embedding|Building Quillbyte|quillbyte_cli' "$work/multi.release.log")
  [[ -z $again ]] || fail "multi: the Release build after Debug did again: $again"
  run multi-debug "$work/multi/Debug" env
  run multi-release "$work/multi/Release" env
  cmake --build "$work/multi" --config Release > "$work/multi.again.log" 2>&1
  grep -q "no work to do" "$work/multi.again.log" ||
    fail "multi: a build after the Release build still did: $(cat "$work/multi.again.log")"
fi
finish
