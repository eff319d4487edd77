# Helpers shared by the package tests: their arguments, failure counting,
# tools that must be there, configuring and building a project, and the check
# of the example program's report.

# read_arguments "$@": --source DIR, --build DIR, --work DIR, --version
# VERSION, --machine NAME and --installed DIR into source_dir, build_dir, work,
# version, machine and installed_prefix.
read_arguments() {
  while (($#)); do
    case $1 in
      --installed) installed_prefix=$2; shift 2 ;;
      --machine) machine=$2; shift 2 ;;
      --source) source_dir=$2; shift 2 ;;
      --build) build_dir=$2; shift 2 ;;
      --work) work=$2; shift 2 ;;
      --version) version=$2; shift 2 ;;
      *) echo "unknown argument $1" >&2; exit 2 ;;
    esac
  done
}

failures=0
# Builds started by the tests share the machine with the rest of the suite.
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-2}
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
finish() {
  if ((failures > 0)); then
    echo "$failures failure(s)"
    exit 1
  fi
  echo "all passed"
  exit 0
}

# need TOOL...: a missing tool fails the test, it never skips it.
need() {
  local tool
  for tool; do
    command -v "$tool" > /dev/null || { echo "FAIL: '$tool' not found (scripts/deps.sh installs it)"; exit 1; }
  done
}

# use_installed: $prefix is Quillbyte as `cmake --install` puts it from
# $build_dir: the prefix given with --installed (the suite installs it once,
# in the test package_install, for every test that only reads it), else an
# install of the test's own in $work/prefix.
use_installed() {
  if [[ -n ${installed_prefix:-} ]]; then
    prefix=$installed_prefix
    [[ -x $prefix/bin/quillbyte ]] ||
      { echo "FAIL: no Quillbyte installed in $prefix (the test package_install installs it)"; exit 1; }
    return
  fi
  prefix=$work/prefix
  cmake --install "$build_dir" --prefix "$prefix" > "$work/install.log" 2>&1 ||
    { echo "FAIL: cmake --install: $(cat "$work/install.log")"; exit 1; }
}

# configure_and_build [-v] NAME SOURCE [CMAKE ARGS...]: configures SOURCE in
# $work/NAME and builds it; the logs are $work/NAME.configure.log and
# $work/NAME.build.log (with -v the build log shows the commands, without it
# the steps' comments).
configure_and_build() {
  local verbose=()
  [[ $1 == -v ]] && { verbose=(-v); shift; }
  local name=$1 source=$2
  shift 2
  if ! cmake -S "$source" -B "$work/$name" "$@" > "$work/$name.configure.log" 2>&1; then
    fail "$name: configure failed: $(tail -20 "$work/$name.configure.log")"
    return 1
  fi
  if ! cmake --build "$work/$name" "${verbose[@]}" > "$work/$name.build.log" 2>&1; then
    fail "$name: build failed: $(tail -20 "$work/$name.build.log")"
    return 1
  fi
}

# check_example_report NAME REPORT DATA_DIR: the example's report names the
# size and CRC-32 of the files as they are on disk, and says both are whole.
check_example_report() {
  local name=$1 report=$2 data=$3 file want have
  for file in logo.png message.txt; do
    want=$(python3 -c 'import os, sys, zlib
data = open(sys.argv[1], "rb").read()
print("%s: %d bytes, CRC-32 %08x" % (os.path.basename(sys.argv[1]), len(data), zlib.crc32(data)))' "$data/$file")
    grep -qxF "$want" <(tr -d '\r' < "$report") ||
      fail "$name: report lacks '$want'; it says: $(tr -d '\r' < "$report" | tr '\n' '|')"
  done
  grep -qx 'both files are whole' <(tr -d '\r' < "$report") ||
    fail "$name: the program found its data damaged: $(tr -d '\r' < "$report" | tr '\n' '|')"
}
