#!/usr/bin/env bash
# quillbyte_add_resources() in a project (tests/bundles/project): found with
# find_package from an installed prefix (Ninja, Makefiles, Ninja
# Multi-Config, and a mingw-w64 cross build run under Wine), and built from
# Quillbyte's source with the project and the embedding example
# (FetchContent, natively and in a cross build). Editing, adding and removing
# files under the bundled folder rebuilds the bundle (with Ninja without
# configuring again) and relinks only; the header keeps its time stamp.
# Mistakes are configure errors.
#   cmake_test.sh --source DIR --build DIR --work DIR [--installed DIR]
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../package/lib.sh"
read_arguments "$@"
need cmake ninja make python3 wine i686-w64-mingw32-gcc-posix i686-w64-mingw32-objdump
export WINEDEBUG=-all
[[ -n ${WINEPREFIX:-} ]] || export WINEPREFIX=${QUILLBYTE_WINEPREFIX:-$work/wineprefix}
[[ $(locale charmap 2>/dev/null) == UTF-8 ]] || export LC_ALL=C.UTF-8

rm -rf "$work" && mkdir -p "$work"
project=$work/project
cp -r "$here/project" "$project"
mkdir -p "$project/site/img/icons" "$project/site/.git" "$project/notes"
printf '<html>index</html>\n' > "$project/site/index.html"
printf 'logo' > "$project/site/img/logo.png"
printf 'icon' > "$project/site/img/icons/app-icon.png"
printf 'left out' > "$project/site/draft.tmp"
printf 'left out too' > "$project/site/.git/HEAD"
printf 'hidden but bundled' > "$project/site/.htaccess"
printf 'read me' > "$project/notes/readme.txt"
printf 'made at build time' > "$project/notes/raw.txt"

use_installed
[[ -f $prefix/lib/cmake/Quillbyte/QuillbyteResources.cmake ]] || fail "the package lacks QuillbyteResources.cmake"

# What the program must print for the project's files as they are now.
expected() {
  python3 - "$project" <<'EOF'
import os, sys
root = os.path.join(sys.argv[1], "site")
files = []
for folder, dirs, names in os.walk(root):
    dirs[:] = [d for d in dirs if d != ".git"]
    for name in names:
        if name.endswith(".tmp"):
            continue
        path = os.path.join(folder, name)
        files.append(("www/" + os.path.relpath(path, root)).encode())
for stored in sorted(files):
    data = open(os.path.join(root, stored[4:].decode()), "rb").read()
    h = 2166136261
    for b in data:
        h = ((h ^ b) * 16777619) & 0xFFFFFFFF
    print("%s %d %08x" % (stored.decode(), len(data), h))
print("under www/img/: %d" % sum(1 for f in files if f.startswith(b"www/img/")))
print("extra generated.txt: made at build time")
print("extra notes/readme.txt: read me")
EOF
}

# check_run NAME PROGRAM [RUNNER]: the program's output is what the files say.
check_run() {
  local name=$1 program=$2 runner=${3:-}
  local have want
  have=$($runner "$program" 2> "$work/$name.stderr" | tr -d '\r') ||
    fail "$name: the program failed: $have $(cat "$work/$name.stderr")"
  want=$(expected)
  [[ $have == "$want" ]] || fail "$name: the program printed [$have], want [$want]"
}

# build NAME [CMAKE ARGS...]: configures and builds the project in $work/NAME.
build() { configure_and_build -v "$1" "$project" "${@:2}"; }

# rebuild NAME WHAT CONFIGURE: builds again after a change of the files; the
# bundle is made again, nothing is compiled, and the program is relinked.
# CONFIGURE 0: without configuring again; 1: configuring again is allowed
# (Makefiles, whose list of the folder's files CMake checks by itself).
rebuild() {
  local name=$1 what=$2 configure=$3
  cmake --build "$work/$name" -v > "$work/$name.build.log" 2>&1 || { fail "$name, $what: build failed"; return; }
  local log=$work/$name.build.log
  grep -q -- "--bundle site" "$log" || fail "$name, $what: the bundle was not made again: $(cat "$log")"
  if [[ $configure == 0 ]] && grep -q "Configuring done" "$log"; then
    fail "$name, $what: the build configured again"
  fi
  grep -q -- "-c [^ ]*\(main\|pages\)\.c" "$log" && fail "$name, $what: a source was compiled again: $(grep -- '-c ' "$log")"
}

# no_work NAME: a build with nothing changed does nothing.
no_work() {
  local name=$1
  cmake --build "$work/$name" -v > "$work/$name.again.log" 2>&1
  grep -q -- "--bundle\|-c [^ ]*\.c" "$work/$name.again.log" &&
    fail "$name: a build with nothing changed still worked: $(cat "$work/$name.again.log")"
}

find_installed=(-DCMAKE_PREFIX_PATH="$prefix")
for generator in Ninja "Unix Makefiles"; do
  name=${generator// /-}
  configure=$([[ $generator == Ninja ]] && echo 0 || echo 1)
  build "$name" -G "$generator" "${find_installed[@]}" || continue
  program=$work/$name/app
  check_run "$name" "$program"
  header=$work/$name/quillbyte_resources/site/site.h
  stamp=$(stat -c %y "$header")
  no_work "$name"
  sleep 0.05
  printf 'a changed logo' > "$project/site/img/logo.png"
  rebuild "$name" "a file changed" 0
  check_run "$name, a file changed" "$program"
  sleep 0.05
  mkdir -p "$project/site/img/new folder"
  printf 'new' > "$project/site/img/new folder/añadido.png"
  rebuild "$name" "a file added" "$configure"
  check_run "$name, a file added" "$program"
  sleep 0.05
  rm "$project/site/img/icons/app-icon.png"
  rebuild "$name" "a file removed" "$configure"
  check_run "$name, a file removed" "$program"
  no_work "$name"
  [[ $(stat -c %y "$header") == "$stamp" ]] || fail "$name: the header was written again"
  # Back as it was, for the next build.
  printf 'logo' > "$project/site/img/logo.png"
  printf 'icon' > "$project/site/img/icons/app-icon.png"
  rm -r "$project/site/img/new folder"
done

if build multi -G "Ninja Multi-Config" "${find_installed[@]}"; then
  check_run multi "$work/multi/Debug/app"
  cmake --build "$work/multi" --config Release > "$work/multi.release.log" 2>&1 ||
    fail "multi: the Release build failed: $(tail "$work/multi.release.log")"
  check_run "multi, Release" "$work/multi/Release/app"
fi

if build win32 -G Ninja -DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/i686-w64-mingw32.cmake" "${find_installed[@]}"; then
  grep -q -- "-t i386-windows" "$work/win32.build.log" || fail "win32: no i386-windows bundle"
  check_run win32 "$work/win32/app.exe" wine
fi

# Built with the project from Quillbyte's source, beside the embedding example
# that brings it (FetchContent): natively the program is the build's own
# target; in a cross build it is built once more, for this machine, and only
# again when its files change.
example=$work/example
cp -r "$source_dir/examples/embed" "$example"
from_source=(-G Ninja -DEXAMPLE_DIR="$example" -DPROJECT_DIR="$project" -DQUILLBYTE_SOURCE_DIR="$source_dir")
# example_run NAME [RUNNER]: the example of build NAME reports its files whole.
example_run() {
  local name=$1 runner=${2:-env} program=$work/$1/example/embed_example
  [[ $runner == wine ]] && program+=.exe
  "$runner" "$program" > "$work/$name.report" 2>&1 || fail "$name: the example exited with $?"
  check_example_report "$name" "$work/$name.report" "$example"
}
if configure_and_build -v source-native "$here/from_source" "${from_source[@]}"; then
  check_run source-native "$work/source-native/project/app"
  example_run source-native
  grep -q "&& [^ ]*/_deps/quillbyte-build/cli/quillbyte .*-t x86_64-linux" "$work/source-native.build.log" ||
    fail "source-native: the objects were not made by the program this build built"
fi
if configure_and_build -v source-win32 "$here/from_source" "${from_source[@]}" \
     -DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/i686-w64-mingw32.cmake"; then
  check_run source-win32 "$work/source-win32/project/app.exe" wine
  i686-w64-mingw32-objdump -f "$work/source-win32/example/embed_example.exe" | grep -q "file format pei-i386$" ||
    fail "source-win32: the example is no 32-bit Windows program"
  example_run source-win32 wine
  host_program=$(find "$work/source-win32" -path '*/host/bin/quillbyte' -type f | head -1)
  if [[ -z $host_program ]] || ! "$host_program" --version > /dev/null; then
    fail "source-win32: no program built for this machine"
  else
    for made in "--bundle site -t i386-windows" "-t i386-windows .*logo.png"; do
      grep -q -- "&& $host_program .*$made" "$work/source-win32.build.log" ||
        fail "source-win32: '$made' was not made by $host_program"
    done
  fi
  cmake --build "$work/source-win32" > "$work/source-win32.again.log" 2>&1
  grep -q "no work to do" "$work/source-win32.again.log" ||
    fail "source-win32: a build with nothing changed still did: $(cat "$work/source-win32.again.log")"
fi

# Mistakes are found when configuring, with a message that names them.
cp "$here/project/CMakeLists.txt" "$project/CMakeLists.txt"
mkdir -p "$work/errors"
for case in "FILES missing.txt|'missing.txt' does not exist" "DIRECTORY nowhere|'nowhere' is no folder" \
            "FILES notes/readme.txt DIRECTORY site|FILES or DIRECTORY, not both" \
            "FILES ../outside.txt|is not inside" "DIRECTORY site ALIGN 1k|ALIGN '1k' is not a number of bytes"; do
  arguments=${case%%|*} want=${case#*|}
  cat > "$project/errors.cmake" <<EOF
quillbyte_add_resources(wrong $arguments)
EOF
  printf 'outside' > "$work/outside.txt"
  cp "$project/CMakeLists.txt" "$work/errors/CMakeLists.saved"
  printf 'include(errors.cmake)\n' >> "$project/CMakeLists.txt"
  if cmake -S "$project" -B "$work/errors/build" -G Ninja "${find_installed[@]}" > "$work/errors/log" 2>&1; then
    fail "quillbyte_add_resources(wrong $arguments) was taken"
  elif ! grep -q -- "$want" "$work/errors/log"; then
    fail "quillbyte_add_resources(wrong $arguments): no '$want' in: $(grep -A3 'CMake Error' "$work/errors/log")"
  fi
  cp "$work/errors/CMakeLists.saved" "$project/CMakeLists.txt"
  rm -rf "$work/errors/build"
done
# An alignment the program does not offer stops the build, in the program's words.
printf 'quillbyte_add_resources(wrong DIRECTORY site ALIGN 3)\ntarget_link_libraries(app PRIVATE wrong)\n' \
  > "$project/errors.cmake"
printf 'include(errors.cmake)\n' >> "$project/CMakeLists.txt"
if ! cmake -S "$project" -B "$work/errors/build" -G Ninja "${find_installed[@]}" > "$work/errors/log" 2>&1; then
  fail "ALIGN 3 stopped the configure: $(grep -A3 'CMake Error' "$work/errors/log")"
elif cmake --build "$work/errors/build" >> "$work/errors/log" 2>&1; then
  fail "a bundle with ALIGN 3 was built"
elif ! grep -q "alignment '3' is not one of 1 2 4" "$work/errors/log"; then
  fail "ALIGN 3: the build said: $(tail -5 "$work/errors/log")"
fi
cp "$work/errors/CMakeLists.saved" "$project/CMakeLists.txt"
rm -rf "$work/errors/build"

cat > "$project/errors.cmake" <<'EOF'
quillbyte_add_resources(bad-name DIRECTORY site)
EOF
printf 'include(errors.cmake)\n' >> "$project/CMakeLists.txt"
cmake -S "$project" -B "$work/errors/build" -G Ninja "${find_installed[@]}" > "$work/errors/log" 2>&1 &&
  fail "a name that is no C name was taken"
grep -q "must be a C name" "$work/errors/log" || fail "bad name: $(grep -A3 'CMake Error' "$work/errors/log")"

if ((failures > 0)); then
  echo "$failures failure(s)"
  exit 1
fi
echo "quillbyte_add_resources works with find_package and FetchContent, Ninja, Makefiles, Ninja Multi-Config and mingw-w64 cross builds"
