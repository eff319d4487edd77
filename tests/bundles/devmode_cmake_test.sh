#!/usr/bin/env bash
# quillbyte_add_resources(DEVELOPMENT_DIRECTORY) in a project built from the
# installed package: the configurations it names serve the folder as it is
# when the program runs, the others the files built in; its mistakes are
# configure errors.
#   devmode_cmake_test.sh --source DIR --build DIR --work DIR
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../package/lib.sh"
read_arguments "$@"
need cmake ninja gcc

rm -rf "$work" && mkdir -p "$work"
prefix=$work/prefix
for component in cli cmake; do
  cmake --install "$build_dir" --prefix "$prefix" --component $component > "$work/install.log" 2>&1 ||
    { echo "FAIL: cmake --install: $(cat "$work/install.log")"; exit 1; }
done
project=$work/project
cp -r "$here/devmode/project" "$project"
mkdir -p "$project/site"
printf 'built in' > "$project/site/a.txt"

# run WANT: the program prints WANT.
run() {
  local have
  have=$(env -u QUILLBYTE_LIVE_DIR -u QUILLBYTE_FIXED_DIR "$work/build/app" 2> "$work/app.stderr")
  [[ $have == "$1" ]] || fail "the program printed [$have] $(cat "$work/app.stderr"), want [$1]"
}
if configure_and_build build "$project" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_PREFIX_PATH="$prefix"; then
  run $'live 1 built in\nfixed 1 built in'
  printf 'edited on disk' > "$project/site/a.txt"
  printf 'new' > "$project/site/b.txt"
  run $'live 2 edited on disk\nfixed 1 built in'
fi

# configure_error ARGUMENTS WANT: quillbyte_add_resources(wrong ARGUMENTS)
# stops the configure with WANT in its message.
configure_error() {
  printf 'quillbyte_add_resources(wrong %s)\n' "$1" > "$project/errors.cmake"
  if cmake -S "$project" -B "$work/errors" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" > "$work/errors.log" 2>&1; then
    fail "quillbyte_add_resources(wrong $1) was taken"
  elif ! tr -s ' \n' '  ' < "$work/errors.log" | grep -q -- "$2"; then
    fail "quillbyte_add_resources(wrong $1): no '$2' in: $(grep -A3 'CMake Error' "$work/errors.log")"
  fi
  rm -rf "$work/errors" "$project/errors.cmake"
}
configure_error "DIRECTORY site DEVELOPMENT_DIRECTORY nowhere" "DEVELOPMENT_DIRECTORY 'nowhere' is no folder"
configure_error "DIRECTORY site DEVELOPMENT_CONFIGS Debug" "DEVELOPMENT_CONFIGS is for DEVELOPMENT_DIRECTORY"
finish
