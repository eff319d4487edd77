#!/usr/bin/env bash
# Builds the release archives: quillbyte-<version>-windows-x86.zip and
# quillbyte-<version>-windows-x64.zip from mingw-w64 cross builds,
# quillbyte-<version>-linux-<machine>.tar.gz and quillbyte_<version>_<arch>.deb
# from a native build, each with a .sha256.
#   scripts/package.sh [OUTPUT_DIR]     (default: build/release/packages)
# The three builds go to build/release/linux, build/release/windows and
# build/release/windows-x64, or under $QUILLBYTE_RELEASE_BUILD. Installs what
# it needs first. Built again from the same commit, every archive is the same
# bytes: the time in them is that of the last commit (SOURCE_DATE_EPOCH,
# unless given).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/deps.sh package
if [[ -z ${SOURCE_DATE_EPOCH:-} ]] && epoch=$(git log -1 --format=%ct 2> /dev/null); then
  export SOURCE_DATE_EPOCH=$epoch
fi
builds=${QUILLBYTE_RELEASE_BUILD:-build/release}
out=$(mkdir -p "${1:-$builds/packages}" && cd "${1:-$builds/packages}" && pwd)

cmake -S . -B "$builds/linux" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLBYTE_TESTS=OFF > /dev/null
cmake --build "$builds/linux" -j2
cpack --config "$builds/linux/CPackConfig.cmake" -B "$out"

# The Windows builds: folder and toolchain.
for windows in "windows i686-w64-mingw32" "windows-x64 x86_64-w64-mingw32"; do
  read -r folder toolchain <<< "$windows"
  cmake -S . -B "$builds/$folder" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLBYTE_TESTS=OFF \
    -DCMAKE_TOOLCHAIN_FILE="cmake/$toolchain.cmake" > /dev/null
  cmake --build "$builds/$folder" -j2
  cpack --config "$builds/$folder/CPackConfig.cmake" -B "$out"
done

rm -rf "$out/_CPack_Packages"
echo "Release archives in $out:"
ls -1 "$out"
