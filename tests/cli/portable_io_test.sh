#!/usr/bin/env bash
# The file layer without the Linux-only calls, as other POSIX systems build
# it: with QUILLBYTE_PORTABLE_IO, the program must call no copy_file_range
# and pass the core tests and the command-line checks. The build links the
# portable variants from its own objects (only file_posix.cpp differs); the
# option itself is checked on a configuration of the project, which builds
# nothing.
#   portable_io_test.sh SOURCE_DIR WORK_DIR CORE_TESTS PORTABLE_QUILLBYTE QUILLBYTE
set -uo pipefail
source_dir=$1
work=$2
core_tests=$3
portable=$4
quillbyte=$5
rm -rf "$work" && mkdir -p "$work"
if ! cmake -S "$source_dir" -B "$work" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLBYTE_PORTABLE_IO=ON \
      -DQUILLBYTE_INSTALL=OFF -DQUILLBYTE_TESTS=OFF > "$work.configure.log" 2>&1; then
  cat "$work.configure.log"
  echo "FAIL: the portable build does not configure"
  exit 1
fi
# The option reaches the file layer's compile line.
ninja -C "$work" -t commands core/CMakeFiles/quillbyte_core.dir/file_posix.cpp.o | tail -1 |
  grep -- "-DQUILLBYTE_PORTABLE_IO" > /dev/null ||
  { echo "FAIL: QUILLBYTE_PORTABLE_IO does not reach file_posix.cpp"; exit 1; }
# The usual program calls it (so that its absence below means something).
nm -D "$quillbyte" | grep copy_file_range > /dev/null ||
  { echo "FAIL: the usual program calls no copy_file_range: the check below proves nothing"; exit 1; }
if nm -D "$portable" | grep copy_file_range > /dev/null; then
  echo "FAIL: the portable build still calls copy_file_range"
  exit 1
fi
"$core_tests" --gtest_brief=1 || { echo "FAIL: core tests on the portable build"; exit 1; }
bash "$source_dir/tests/cli/cli_test.sh" "$portable" || { echo "FAIL: command-line checks on the portable build"; exit 1; }
echo "the portable build passes"
