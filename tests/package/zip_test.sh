#!/usr/bin/env bash
# The Windows release archive of a Windows build (x86 or x64): its name, its
# files, that both programs are built for that machine and stand alone (no
# compiler runtime DLLs), that the unpacked command-line program runs, that a
# project on this Linux machine runs it through the CMake package in the
# archive under Wine or is refused at find_package, and that a second build of
# the same commit gives the same bytes.
#   zip_test.sh --source DIR --build DIR --version VERSION --work DIR --machine x86|x64
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
read_arguments "$@"
# machine | mingw-w64 triplet | objdump's name of the format | Quillbyte target
while read -r name triplet format target; do
  [[ $name == "${machine:-}" ]] && break
done <<'MACHINES'
x86 i686-w64-mingw32 pei-i386 i386-windows
x64 x86_64-w64-mingw32 pei-x86-64 x86_64-windows
MACHINES
[[ $name == "${machine:-}" ]] || { echo "FAIL: no Windows machine '${machine:-}' (--machine x86|x64)"; exit 2; }
need cmake cpack ninja python3 wine "$triplet-objdump"
export WINEDEBUG=-all
rm -rf "$work" && mkdir -p "$work"

cpack --config "$build_dir/CPackConfig.cmake" -B "$work/packages" > "$work/cpack.log" 2>&1 ||
  { echo "FAIL: cpack: $(cat "$work/cpack.log")"; exit 1; }
top=quillbyte-$version-windows-$machine
zip=$work/packages/$top.zip
[[ -f $zip ]] || { echo "FAIL: no $top.zip; cpack made: $(ls "$work/packages")"; exit 1; }

have=$(python3 -c 'import sys, zipfile
names = [n for n in zipfile.ZipFile(sys.argv[1]).namelist() if not n.endswith("/")]
print("\n".join(names))' "$zip" | LC_ALL=C sort)
want=$( (sed "s|^|$top/|" <<'LIST'
bin/Quillbyte.exe
bin/quillbyte-cli.exe
lib/cmake/Quillbyte/QuillbyteConfig.cmake
lib/cmake/Quillbyte/QuillbyteConfigVersion.cmake
lib/cmake/Quillbyte/QuillbyteEmbed.cmake
lib/cmake/Quillbyte/QuillbyteResources.cmake
lib/cmake/Quillbyte/c_keywords.txt
lib/cmake/Quillbyte/quillbyte-targets.txt
lib/cmake/Quillbyte/reserved_names.txt
share/doc/quillbyte/LICENSE
share/doc/quillbyte/README.md
LIST
  cd "$source_dir" && ls doc/*.md | sed "s|^|$top/share/doc/quillbyte/|"
  ) | LC_ALL=C sort)
[[ $have == "$want" ]] || fail "$top.zip holds:"$'\n'"$have"$'\n'"want:"$'\n'"$want"

python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' "$zip" "$work/unpacked"
bin=$work/unpacked/$top/bin
for program in Quillbyte.exe quillbyte-cli.exe; do
  [[ -f $bin/$program ]] || continue
  headers=$("$triplet-objdump" -p "$bin/$program")
  grep -q "file format $format\$" <<< "$headers" ||
    fail "$program is no $machine Windows program: $(grep -m1 'file format' <<< "$headers")"
  dlls=$(grep 'DLL Name:' <<< "$headers" | awk '{print $3}' | tr '\n' ' ')
  grep -qiE 'libstdc|libgcc|libwinpthread' <<< "$dlls" && fail "$program needs compiler DLLs: $dlls"
done
grep -q 'Subsystem.*(Windows GUI)' <("$triplet-objdump" -p "$bin/Quillbyte.exe") ||
  fail "Quillbyte.exe is no window program"

# The unpacked command-line program runs alone and writes a module.
printf 'zip test' > "$work/data.bin"
[[ $(wine "$bin/quillbyte-cli.exe" --version | tr -d '\r' | head -n 1) == "quillbyte $version" ]] ||
  fail "quillbyte-cli.exe --version: '$(wine "$bin/quillbyte-cli.exe" --version 2>&1)'"
(cd "$work" && wine "$bin/quillbyte-cli.exe" data.bin > run.log 2>&1) ||
  fail "quillbyte-cli.exe data.bin: $(cat "$work/run.log")"
[[ -f $work/data_bin.obj && -f $work/data_bin.inc ]] || fail "quillbyte-cli.exe wrote $(ls "$work")"

# A project on this Linux machine and the archive's CMake package: a mingw-w64
# cross build (whose toolchain names Wine as its emulator) and a Linux build
# that names Wine itself run the Windows program through it; a Linux build
# without an emulator is refused at find_package, as it could not run it.
mkdir -p "$work/project"
cat > "$work/project/CMakeLists.txt" <<'PROJECT'
cmake_minimum_required(VERSION 3.20)
project(zip_user C)
find_package(Quillbyte 1.0 REQUIRED)
add_executable(app main.c)
quillbyte_embed(app FILES data.bin)
PROJECT
echo 'int main(void) { return 0; }' > "$work/project/main.c"
cp "$work/data.bin" "$work/project/"
# name | CMake argument | the Quillbyte target it embeds for ("-": refused)
while IFS='|' read -r name argument embeds; do
  build=$work/project/$name
  if ! cmake -S "$work/project" -B "$build" -G Ninja ${argument:+"$argument"} \
       -DQuillbyte_DIR="$work/unpacked/$top/lib/cmake/Quillbyte" > "$build.log" 2>&1; then
    [[ $embeds == - ]] || fail "$name: find_package(Quillbyte) in the unpacked archive: $(tail -20 "$build.log")"
    [[ $embeds == - ]] && { tr -s ' \n' '  ' < "$build.log" | grep -q "quillbyte-cli.exe is a Windows program" ||
      fail "$name: refused without saying why: $(tail -20 "$build.log")"; }
    continue
  fi
  if [[ $embeds == - ]]; then
    fail "$name: find_package(Quillbyte) took a Windows program that this machine cannot run"
    continue
  fi
  # The command is Wine's (the 64-bit loader, in the x64 toolchain), then the program's.
  command=$(grep -m1 -F "$bin/quillbyte-cli.exe -q --no-sync -t $embeds" "$build/build.ninja")
  [[ $command =~ (^|[ /])wine(64)?\ "$bin/quillbyte-cli.exe" ]] ||
    fail "$name: the project does not run $bin/quillbyte-cli.exe for $embeds under Wine: $(grep -m1 'quillbyte-cli' "$build/build.ninja")"
  cmake --build "$build" >> "$build.log" 2>&1 || fail "$name: the build failed: $(tail -20 "$build.log")"
done <<CASES
mingw|-DCMAKE_TOOLCHAIN_FILE=$source_dir/cmake/$triplet.cmake|$target
linux-wine|-DCMAKE_CROSSCOMPILING_EMULATOR=wine|$(uname -m)-linux
linux||-
CASES

# The same commit built again in another folder and packed later: the same bytes.
second=$work/second
if ! cmake -S "$source_dir" -B "$second" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLBYTE_TESTS=OFF \
     -DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/$triplet.cmake" > "$work/second.log" 2>&1 ||
   ! cmake --build "$second" >> "$work/second.log" 2>&1 ||
   ! cpack --config "$second/CPackConfig.cmake" -B "$work/second-packages" >> "$work/second.log" 2>&1; then
  fail "second build: $(tail -20 "$work/second.log")"
elif ! cmp -s "$zip" "$work/second-packages/$top.zip"; then
  fail "$top.zip differs between two builds of one commit"
fi
finish
