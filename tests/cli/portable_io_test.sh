#!/usr/bin/env bash
# The file layer without the Linux-only calls, as other POSIX systems build
# it: configured with QUILLBYTE_PORTABLE_IO, it must call no copy_file_range
# and pass the core tests and the command-line checks.
#   portable_io_test.sh SOURCE_DIR BUILD_DIR
set -uo pipefail
source_dir=$1
build=$2
if ! cmake -S "$source_dir" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DQUILLBYTE_PORTABLE_IO=ON -DQUILLBYTE_INSTALL=OFF > "$build.configure.log" 2>&1; then
  cat "$build.configure.log"
  echo "FAIL: the portable build does not configure"
  exit 1
fi
cmake --build "$build" -j2 --target core_tests quillbyte_cli || { echo "FAIL: the portable build does not build"; exit 1; }
if nm -D "$build/cli/quillbyte" | grep copy_file_range > /dev/null; then
  echo "FAIL: the portable build still calls copy_file_range"
  exit 1
fi
"$build/tests/core/core_tests" --gtest_brief=1 || { echo "FAIL: core tests on the portable build"; exit 1; }
bash "$source_dir/tests/cli/cli_test.sh" "$build/cli/quillbyte" || { echo "FAIL: command-line checks on the portable build"; exit 1; }
echo "the portable build passes"
