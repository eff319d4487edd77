#!/usr/bin/env bash
# Mistakes in quillbyte_embed() and quillbyte_add_resources() calls stop the
# configuration with a message naming the mistake (the cases are in
# errors/CMakeLists.txt); what only the program knows stops the build, with
# the program's message.
#   embed_errors_test.sh SOURCE_DIR WORK_DIR PROGRAM
set -uo pipefail
source "$(dirname "$0")/lib.sh"
source_dir=$1 work=$2 program=$3
need cmake cc ninja
rm -rf "$work" && mkdir -p "$work"

# CASE | what the message must say ("" for a configuration that succeeds;
# "build:" for a configuration that succeeds and a build that fails)
resolve="give one of them a label of its own: LABEL <name> in a call for that file alone, or PREFIX <prefix>"
cases=(
  "fine|"
  "same_name|'.*/a/logo.png' and '.*/b/logo.png' would both be embedded in 'app' under the label 'logo_png'; $resolve"
  "same_name_two_calls|'.*/a/logo.png' and '.*/b/logo.png' would both be embedded in 'app' under the label 'logo_png'; $resolve"
  "same_name_but_case|'.*/a/logo.png' and '.*/b/Logo.png' would both be embedded in 'app' under the labels 'logo_png' and 'Logo_png', whose files are one where case does not count .*; $resolve"
  "same_derived_label|'.*/a-b.png' and '.*/a_b.png' would both be embedded in 'app' under the label 'a_b_png'; $resolve"
  "twice|'.*/a/logo.png' is embedded in 'app' twice"
  "label_for_two|LABEL names one file, but 2 FILES were given for 'app'"
  "label_not_a_c_name|LABEL 'my-logo' is not a C name .*; 'my_logo' would do"
  "label_keyword|LABEL 'while' is a C or C\+\+ keyword; 'while_' would do"
  "label_main|LABEL 'main' is the name of the program's entry point; 'main_' would do"
  "label_and_prefix|LABEL and PREFIX cannot both be given"
  "bad_prefix|PREFIX 'my-' may hold only ASCII letters, digits and '_'"
  "read_only_and_writable|READ_ONLY and WRITABLE cannot both be given"
  "bad_visibility|VISIBILITY 'protected' is neither 'hidden' nor 'default'"
  "missing_file|'data/a/lost.png' for 'app' does not exist: not as '.*/errors/data/a/lost.png' nor as '.*/missing_file/data/a/lost.png', and no custom command"
  "missing_absolute|'.*/data/a/lost.png' for 'app' does not exist"
  "made_later|"
  "alignment_not_a_number|ALIGN '1k' is not a number of bytes"
  "unsupported_toolchain|no objects for this toolchain \(system 'FreeBSD', processor '[^']*', 8-byte pointers\)\. Supported targets: i386-windows, x86_64-windows, aarch64-windows, x86_64-linux, .*, x86_64-macos, aarch64-macos, wasm32\."
  "unknown_target|unknown TARGET 'sparc-solaris'\. Supported targets: i386-windows, .*, wasm32\."
  "bad_alignment|build:alignment '3' is not one of 1 2 4 8 16"
  "no_files|no FILES given for 'app'"
  "unknown_argument|unknown arguments: READONLY"
  "not_a_target|'application' is not a target"
  "interface_library|'headers' is not a program or library built here"
  "other_folder|call it in .*/sub, the folder whose CMakeLists.txt creates 'tool'"
  "no_program|no Quillbyte::quillbyte program; use find_package\(Quillbyte\)"
  "resources_fine|"
  "resources_name_int|quillbyte_add_resources\(int\): the name 'int' is a C or C\+\+ keyword"
  "resources_name_main|quillbyte_add_resources\(main\): the name 'main' is the name of the program's entry point"
  "resources_name_stdio|quillbyte_add_resources\(stdio\): the name 'stdio' is taken by the C or C\+\+ standard library or by the bundle header itself: the header 'stdio.h' or the C\+\+ namespace 'stdio' would clash with it"
  "resources_name_NULL|quillbyte_add_resources\(NULL\): the name 'NULL' is taken by the C or C\+\+ standard library"
  "resources_name_std|quillbyte_add_resources\(std\): the name 'std' is taken by"
  "file_set_name|quillbyte_embed: FILE_SET 'Headers' is no file set name \(letters, digits and '_', a lower-case letter first\)"
  "resources_options_fine|"
  "resources_compress_method|quillbyte_add_resources\(assets\): COMPRESS 'zstd' is neither 'gzip' nor 'none'"
  "resources_hash_method|quillbyte_add_resources\(assets\): HASH 'md5' is neither 'sha256' nor 'none'"
  "resources_level_not_a_number|quillbyte_add_resources\(assets\): COMPRESS_LEVEL 'best' is not a number"
  "resources_level_without_gzip|quillbyte_add_resources\(assets\): COMPRESS_LEVEL and COMPRESS_MIN_GAIN are for COMPRESS gzip"
  "resources_bad_level|build:the compression level '12' is not a whole number from 1 to 9"
  "resources_bad_min_gain|build:the least gain '150' is not a whole number of percent from 0 to 100"
  "resources_mtime|build:SOURCE_DATE_EPOCH='not-a-time' is not a whole number of seconds"
  "resources_type_rule|quillbyte_add_resources\(assets\): TYPES 'text/markdown' is no <ext>=<type> rule"
  "resources_types_empty|quillbyte_add_resources\(assets\): TYPES names no <ext>=<type> rule"
  "resources_file_set_name|quillbyte_add_resources\(assets\): FILE_SET '1st' is no file set name"
  "install_objects_static|quillbyte_install_objects\(data\): 'data' is a STATIC_LIBRARY, which holds its data objects itself"
  "install_objects_nothing|quillbyte_install_objects\(parts\): 'parts' embeds nothing"
  "install_objects_no_destination|quillbyte_install_objects\(assets\): give DESTINATION <dir>"
)
for entry in "${cases[@]}"; do
  name=${entry%%|*} want=${entry#*|}
  cmake -S "$(dirname "$0")/errors" -B "$work/$name" -G Ninja -DCASE="$name" \
    -DQUILLBYTE_SOURCE_DIR="$source_dir" -DQUILLBYTE_PROGRAM="$program" > "$work/$name.log" 2>&1
  code=$?
  if [[ $want == build:* ]]; then
    want=${want#build:}
    if ((code != 0)); then
      fail "$name: configuration failed: $(cat "$work/$name.log")"
      continue
    fi
    # A SOURCE_DATE_EPOCH no run may take: the program reads it only for
    # --mtime, which a case shows reaching it that way.
    SOURCE_DATE_EPOCH=not-a-time cmake --build "$work/$name" > "$work/$name.log" 2>&1
    code=$?
  fi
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
