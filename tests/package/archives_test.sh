#!/usr/bin/env bash
# The Linux release archives of a build: their names and contents, the same
# bytes from a second build of the same commit, a .deb that lintian passes,
# the unpacked tar.gz used in place by a project, and the .deb installed with
# apt, used, and purged again.
#   archives_test.sh --source DIR --build DIR --version VERSION --work DIR
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
read_arguments "$@"
need cmake cpack ninja cc python3 dpkg dpkg-deb dpkg-shlibdeps apt-get lintian
rm -rf "$work" && mkdir -p "$work"
example=$work/example
cp -r "$source_dir/examples/embed" "$example"

cpack --config "$build_dir/CPackConfig.cmake" -B "$work/packages" > "$work/cpack.log" 2>&1 ||
  { echo "FAIL: cpack: $(cat "$work/cpack.log")"; exit 1; }
tarball=$work/packages/quillbyte-$version-linux-$(uname -m).tar.gz
deb=$work/packages/quillbyte_${version}_$(dpkg --print-architecture).deb
for archive in "$tarball" "$deb"; do
  [[ -f $archive ]] || fail "no $(basename "$archive"); cpack made: $(ls "$work/packages")"
done

# Every file of the archives, and nothing else.
contents="bin/quillbyte
lib/cmake/Quillbyte/QuillbyteConfig.cmake
lib/cmake/Quillbyte/QuillbyteConfigVersion.cmake
lib/cmake/Quillbyte/QuillbyteEmbed.cmake
lib/cmake/Quillbyte/c_keywords.txt
lib/cmake/Quillbyte/QuillbyteResources.cmake
lib/cmake/Quillbyte/quillbyte-targets.txt
lib/cmake/Quillbyte/reserved_names.txt
share/bash-completion/completions/quillbyte
share/doc/quillbyte/LICENSE
share/doc/quillbyte/README.md
$(cd "$source_dir" && ls doc/*.md | sed 's|^|share/doc/quillbyte/|')
share/doc/quillbyte/changelog.gz
share/doc/quillbyte/copyright
share/man/man1/quillbyte.1.gz
share/quillbyte/toolchains/i686-w64-mingw32.cmake
share/quillbyte/toolchains/x86_64-w64-mingw32.cmake
$(cd "$source_dir" && find examples -type f | sed 's|^|share/quillbyte/|')"
top=quillbyte-$version-linux-$(uname -m)
have=$(tar tzf "$tarball" | grep -v '/$' | sort)
want=$(sed "s|^|$top/|" <<< "$contents" | sort)
[[ $have == "$want" ]] || fail "$(basename "$tarball") holds:"$'\n'"$have"$'\n'"want:"$'\n'"$want"
have=$(dpkg-deb -c "$deb" | grep -v '^d' | awk '{print $NF}' | sort)
want=$(sed "s|^|./usr/|" <<< "$contents" | sort)
[[ $have == "$want" ]] || fail "$(basename "$deb") holds:"$'\n'"$have"$'\n'"want:"$'\n'"$want"
[[ $(dpkg-deb -f "$deb" Package) == quillbyte && $(dpkg-deb -f "$deb" Version) == "$version" ]] ||
  fail "$(basename "$deb"): package $(dpkg-deb -f "$deb" Package) version $(dpkg-deb -f "$deb" Version)"
dpkg-deb -f "$deb" Depends | grep 'libc6' > /dev/null || fail "$(basename "$deb") depends on no C library"
[[ $(dpkg-deb -f "$deb" Multi-Arch) == foreign ]] ||
  fail "$(basename "$deb"): Multi-Arch is '$(dpkg-deb -f "$deb" Multi-Arch)', not foreign"
[[ $(dpkg-deb -f "$deb" Maintainer) == *\ \<*@*\> ]] ||
  fail "$(basename "$deb"): the maintainer '$(dpkg-deb -f "$deb" Maintainer)' has no address"
# Debian's checks at their default level: no error, no warning.
lintian --fail-on error,warning "$deb" > "$work/lintian.log" 2>&1 ||
  fail "lintian $(basename "$deb"):"$'\n'"$(grep -v 'root privileges' "$work/lintian.log")"

# A second build of the same source in another folder, packed later, gives
# the same bytes.
second=$work/second
if ! cmake -S "$source_dir" -B "$second" -G Ninja -DCMAKE_BUILD_TYPE=Release \
     -DQUILLBYTE_TESTS=OFF > "$work/second.log" 2>&1 ||
   ! cmake --build "$second" >> "$work/second.log" 2>&1 ||
   ! cpack --config "$second/CPackConfig.cmake" -B "$work/second-packages" >> "$work/second.log" 2>&1; then
  fail "second build: $(tail -20 "$work/second.log")"
else
  for archive in "$tarball" "$deb"; do
    cmp -s "$archive" "$work/second-packages/$(basename "$archive")" ||
      fail "$(basename "$archive") differs between two builds of one commit"
  done
fi

# example NAME [CMAKE ARGS...]: builds and runs the example against a package.
example() {
  local name=$1
  shift
  if ! cmake -S "$example" -B "$work/$name" -G Ninja "$@" > "$work/$name.log" 2>&1 ||
     ! cmake --build "$work/$name" >> "$work/$name.log" 2>&1; then
    fail "$name: the example did not build: $(tail -20 "$work/$name.log")"
    return 1
  fi
  "$work/$name/embed_example" > "$work/$name.report" 2>&1 || fail "$name: the example exited with $?"
  check_example_report "$name" "$work/$name.report" "$example"
}

# The tar.gz works wherever it is unpacked.
mkdir -p "$work/unpacked"
tar xzf "$tarball" -C "$work/unpacked"
unpacked=$work/unpacked/$top
[[ $("$unpacked/bin/quillbyte" --version | head -n 1) == "quillbyte $version" ]] ||
  fail "unpacked program: --version says '$("$unpacked/bin/quillbyte" --version)'"
example tarball -DQuillbyte_DIR="$unpacked/lib/cmake/Quillbyte"

# The .deb, installed as a user would: only where it does not replace a
# Quillbyte installed before, and purged again however the test ends.
# Installing needs root: an ordinary user's run goes through sudo.
as_root=()
if [[ $(id -u) != 0 ]]; then
  if ! sudo -n true 2> /dev/null; then
    fail "installing $(basename "$deb") needs root: run this test as root or with sudo that asks no password"
    finish
  fi
  as_root=(sudo -n)
fi
if dpkg-query -W -f='${Status}' quillbyte 2>/dev/null | grep 'installed' > /dev/null; then
  fail "a quillbyte package is installed already ($(dpkg-query -W -f='${Version}' quillbyte)); purge it to run this test"
  finish
fi
purge() { "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq -o DPkg::Lock::Timeout=300 quillbyte > "$work/purge.log" 2>&1; }
trap purge EXIT
if ! "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends -o DPkg::Lock::Timeout=300 "$deb" > "$work/apt.log" 2>&1; then
  fail "apt-get install $(basename "$deb"): $(tail -20 "$work/apt.log")"
  finish
fi
[[ $(quillbyte --version | head -n 1) == "quillbyte $version" ]] || fail "installed: quillbyte --version says '$(quillbyte --version)'"
[[ $(command -v quillbyte) == /usr/bin/quillbyte ]] || fail "installed: quillbyte runs from $(command -v quillbyte)"
# A project finds the package with no hint.
unset CMAKE_PREFIX_PATH Quillbyte_DIR
if example deb; then
  found=$(grep '^Quillbyte_DIR' "$work/deb/CMakeCache.txt")
  [[ $found == *=/usr/lib/cmake/Quillbyte ]] || fail "deb: the example found $found"
fi
purge || fail "apt-get purge quillbyte: $(tail -5 "$work/purge.log")"
trap - EXIT
[[ ! -e /usr/bin/quillbyte && ! -e /usr/lib/cmake/Quillbyte ]] || fail "purge left files behind"
finish
