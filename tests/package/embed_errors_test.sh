#!/usr/bin/env bash
# Mistakes in quillbyte_embed() calls stop the configuration with a message
# naming the mistake (the cases are in errors/CMakeLists.txt).
#   embed_errors_test.sh SOURCE_DIR WORK_DIR
set -uo pipefail
source "$(dirname "$0")/lib.sh"
source_dir=$1 work=$2
need cmake cc
rm -rf "$work" && mkdir -p "$work"

# CASE | what the message must say ("" for a configuration that succeeds)
cases=(
  "fine|"
  "same_name|'.*/a/logo.png' and '.*/b/logo.png' would both be embedded in 'app' under the label 'logo_png'"
  "same_name_two_calls|'.*/a/logo.png' and '.*/b/logo.png' would both be embedded in 'app'"
  "same_name_but_case|'.*/a/logo.png' and '.*/b/Logo.png' would both be embedded in 'app'"
  "twice|'.*/a/logo.png' is embedded in 'app' twice"
  "not_a_c_name|gives the label 'my-data_bin', which is not a C name"
  "unsupported_toolchain|no objects for this toolchain \(system 'FreeBSD', processor '[^']*', 8-byte pointers\)\. Supported targets: i386-windows, x86_64-windows, aarch64-windows, x86_64-linux, .*, x86_64-macos, aarch64-macos, wasm32\."
  "unknown_target|unknown TARGET 'sparc-solaris'\. Supported targets: i386-windows, .*, wasm32\."
  "bad_alignment|ALIGN '3' is not one of 1 2 4 8 16"
  "no_files|no FILES given for 'app'"
  "unknown_argument|unknown arguments: READONLY"
  "not_a_target|'application' is not a target"
  "interface_library|'headers' is not a program or library built here"
  "other_folder|call it in .*/sub, the folder whose CMakeLists.txt creates 'tool'"
  "no_program|no Quillbyte::quillbyte program; use find_package\(Quillbyte\)"
)
for entry in "${cases[@]}"; do
  name=${entry%%|*} want=${entry#*|}
  cmake -S "$(dirname "$0")/errors" -B "$work/$name" -DCASE="$name" \
    -DQUILLBYTE_SOURCE_DIR="$source_dir" > "$work/$name.log" 2>&1
  code=$?
  # CMake wraps long messages; compare them as one line.
  message=$(tr -s ' \n' ' ' < "$work/$name.log")
  if [[ -z $want ]]; then
    ((code == 0)) || fail "$name: configuration failed: $message"
  elif ((code == 0)); then
    fail "$name: configured without an error"
  elif ! grep -qE -- "$want" <<< "$message"; then
    fail "$name: the message lacks /$want/: $message"
  fi
done
finish
