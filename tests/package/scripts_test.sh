#!/usr/bin/env bash
# The README's commands in a row, as a new user runs them on a machine with no
# locale: `bash scripts/run.sh`, then `bash scripts/test.sh`. The scripts run
# from a copy of scripts/ in which the installer and the desktop session do
# nothing, with cmake, ctest and Wine replaced by recorders. Checked: Wine and
# the tests run in a UTF-8 locale, and the build folders the tests run in are
# configured with the tests on, whatever ran before, that the tests run for
# each Windows machine the release has an archive for and that the summary
# line counts every run. And the installer finds the machine's Debian archive
# in apt sources of either form, or both, and takes qemu from backports only
# where the kernel turns out, once the packages are in, not to run i386
# programs, with the backports line added first.
#   scripts_test.sh SOURCE_DIR WORK_DIR
set -uo pipefail
source "$(dirname "$0")/lib.sh"
source_dir=$1 work=$2
rm -rf "$work" && mkdir -p "$work/bin" "$work/root/tests/wine"
root=$work/root
cp -r "$source_dir/scripts" "$source_dir/.ci" "$root/"
log=$work/calls.log
printf '#!/bin/sh\nexit 0\n' > "$root/scripts/deps.sh"
printf '#!/usr/bin/env bash\n"$@"\n' > "$root/tests/wine/session.sh"
# Each recorder writes one line: its name, the locale's character set, its arguments.
for tool in cmake ctest wine wineboot; do
  cat > "$work/bin/$tool" <<RECORDER
#!/usr/bin/env bash
echo "$tool charmap=\$(locale charmap 2> /dev/null) \$*" >> "$log"
[[ $tool == ctest ]] && echo "100% tests passed, 0 tests failed out of 1"
exit 0
RECORDER
  chmod +x "$work/bin/$tool"
done
clean_env=(env -i "HOME=$work" "PATH=$work/bin:/usr/bin:/bin" "DISPLAY=:99")
"${clean_env[@]}" bash "$root/scripts/run.sh" > "$work/run.log" 2>&1 || fail "run.sh: $(cat "$work/run.log")"
run_calls=$(wc -l < "$log")
"${clean_env[@]}" bash "$root/scripts/test.sh" > "$work/test.log" 2>&1 || fail "test.sh: $(cat "$work/test.log")"
test_calls=$(tail -n +$((run_calls + 1)) "$log")

# test.sh builds and tests each Windows machine: toolchain file | machine.
while read -r toolchain machine; do
  folder=$(grep "^cmake " <<< "$test_calls" | grep -- "-DCMAKE_TOOLCHAIN_FILE=cmake/$toolchain.cmake" |
    grep -o -- '-B [^ ]*' | sed -n '1s/^-B //p')
  if [[ -z $folder ]]; then
    fail "test.sh configures no build for $machine Windows (cmake/$toolchain.cmake):"$'\n'"$(grep '^cmake' <<< "$test_calls")"
  elif ! grep -qE "^ctest .*--test-dir $folder( |$)" <<< "$test_calls"; then
    fail "test.sh runs no tests in $folder ($machine Windows):"$'\n'"$(grep '^ctest' <<< "$test_calls")"
  fi
done <<'TABLE'
i686-w64-mingw32 x86
x86_64-w64-mingw32 x64
TABLE
# Each recorded ctest run reports one test passed.
runs=$(grep -c "^ctest " <<< "$test_calls")
grep -qx "all: $runs passed, 0 failed" "$work/test.log" ||
  fail "the summary does not count the $runs test runs: $(grep '^all:' "$work/test.log")"

for tool in wine ctest; do
  grep -q "^$tool " "$log" || fail "$tool never ran: $(cat "$log")"
  if grep "^$tool " "$log" | grep -v "^$tool charmap=UTF-8 " > /dev/null; then
    fail "$tool ran outside a UTF-8 locale: $(grep "^$tool " "$log")"
  fi
done
# A folder keeps the QUILLBYTE_TESTS of the last configuration that gave it.
for folder in $(sed -n 's/^ctest .*--test-dir \([^ ]*\).*/\1/p' "$log"); do
  setting=$(grep -E "^cmake .*-B $folder( |$)" "$log" | grep -o -- '-DQUILLBYTE_TESTS=[A-Z]*' | tail -1)
  [[ $setting != -DQUILLBYTE_TESTS=OFF ]] ||
    fail "the tests run in $folder, which was last configured with $setting:"$'\n'"$(grep '^cmake' "$log")"
done

# The installer's lookup of the archive for the backports line, run with the
# installer's own pipefail, on apt folders made from this machine's archive:
# apt folder layout | the archive it must give.
eval "$(sed -n '/^debian_archive() {/,/^}/p' "$source_dir/scripts/deps.sh")"
archive=$({
  awk '$1 == "deb" { for (i = 2; i <= NF; i++) if ($i ~ /^[a-z+]+:/) { print $i; exit } }' /etc/apt/sources.list
  sed -n 's/^URIs:[[:space:]]*\([^[:space:]]*\).*/\1/p' /etc/apt/sources.list.d/*.sources
} 2> /dev/null | sed -n 1p)
[[ -n $archive ]] || fail "this machine's apt sources name no archive"
one_line="deb [arch=amd64 signed-by=/k.gpg] $archive bookworm main"
deb822="Types: deb
URIs: $archive
Suites: bookworm-security

Types: deb
URIs: $archive
Suites: bookworm bookworm-updates
Components: main"
for case in "one-line|$archive" "deb822|$archive" "both|$archive" "other-release|"; do
  layout=${case%%|*} want=${case#*|}
  apt=$work/apt-$layout
  mkdir -p "$apt/sources.list.d"
  case $layout in
    one-line) echo "$one_line" > "$apt/sources.list" ;;
    deb822) echo "$deb822" > "$apt/sources.list.d/debian.sources" ;;
    both) echo "$one_line" > "$apt/sources.list" && echo "$deb822" > "$apt/sources.list.d/debian.sources" ;;
    other-release)
      echo "deb $archive bullseye main" > "$apt/sources.list"
      sed '/bookworm bookworm-updates/d' <<< "$deb822" > "$apt/sources.list.d/debian.sources" ;;
  esac
  have=$(debian_archive bookworm "$apt") status=$?
  [[ $status == 0 && $have == "$want" ]] ||
    fail "apt sources ($layout): the archive is '$have' (exit $status), not '$want'"
done

# The installer's steps on three machines, with everything that needs root
# recorded instead of done (only writes into the test's own folders happen).
# On a machine without 32-bit libraries the i386 loader arrives with Wine's
# 32-bit half, and whether the kernel runs it is known only then: the
# backports line must be in place before qemu is asked for from backports.
#   machine | the kernel runs i386 programs before any handler | deps.sh mode
codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
for case in "no-i386|no|all" "runs-i386|yes|all" "package-only|no|package"; do
  IFS='|' read -r machine runs mode_arg <<< "$case"
  m=$work/machine-$machine
  mkdir -p "$m/apt/sources.list.d" "$m/binfmt" "$m/bin"
  echo "$one_line" > "$m/apt/sources.list"
  : > "$m/binfmt/register"
  # No package is installed yet; qemu-user-static has no version.
  printf '#!/bin/sh
exit 1
' > "$m/bin/dpkg-query" && chmod +x "$m/bin/dpkg-query"
  (
    export PATH=$m/bin:$PATH
    QUILLBYTE_DEPS_SOURCED=1 source "$source_dir/scripts/deps.sh" "$mode_arg"
    I386_LOADER=$m/ld-linux.so.2 APT_DIR=$m/apt BINFMT_DIR=$m/binfmt
    # The loader comes with the packages; it runs once a handler is registered,
    # or from the start where the kernel runs i386 programs itself.
    loader() { printf '#!/bin/sh
exit %s
' "$1" > "$I386_LOADER" && chmod +x "$I386_LOADER"; }
    as_root() {
      echo "$*" >> "$m/root.log"
      case "$*" in
        *apt-get*" install "*wine32:i386*) if [[ $runs == yes ]]; then loader 0; else loader 1; fi ;;
        "tee $BINFMT_DIR/register") cat >> "$BINFMT_DIR/register"; loader 0 ;;
        "tee $APT_DIR/"*) "$@" ;;
        *) cat > /dev/null ;;
      esac
    }
    main
  ) < /dev/null > "$m/out.log" 2>&1 || fail "deps.sh on $machine stopped: $(cat "$m/out.log")"
  line=$(grep -n -- "-t ${codename}-backports qemu-user-static" "$m/root.log" | cut -d: -f1)
  added=$(grep -n "^tee $m/apt/sources.list.d/quillbyte-backports.list" "$m/root.log" | cut -d: -f1)
  if [[ $machine == no-i386 ]]; then
    [[ -n $line && -n $added && $added -lt $line ]] ||
      fail "$machine: qemu from backports without the backports line first: $(cat "$m/root.log")"
    grep -qx "deb $archive ${codename}-backports main" "$m/apt/sources.list.d/quillbyte-backports.list" ||
      fail "$machine: the backports line is not the machine's archive"
    grep -q ':quillbyte-i386:' "$m/binfmt/register" || fail "$machine: no i386 handler registered"
  else
    [[ -z $line && -z $added && ! -s $m/binfmt/register ]] ||
      fail "$machine: backports or handlers where none are needed: $(cat "$m/root.log")"
  fi
done
finish
