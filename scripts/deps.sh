#!/usr/bin/env bash
# Installs what building and testing Quillbyte needs on Debian 12, and makes
# 32-bit x86 Linux programs (the i386 Wine loader) runnable where the kernel
# refuses them. Safe to run again: it only installs what is missing. Run it as
# yourself: what needs root goes through sudo.
#   scripts/deps.sh [package]
set -euo pipefail

# What needs root (apt-get, binfmt handlers) runs through sudo for other users.
# apt-get waits for the package lock (another install on the machine) rather
# than failing at once.
as_root() {
  if [ "$(id -u)" -eq 0 ]; then
    "$@"
  elif command -v sudo >/dev/null; then
    sudo "$@"
  else
    echo "deps.sh: '$*' needs root, and there is no sudo: run this script as root" >&2
    exit 1
  fi
}

# The Debian archive this machine already uses, from its own apt sources (the
# one-line and the deb822 forms), for the backports line of the same release.
#   debian_archive CODENAME [APT_DIR]
debian_archive() {
  local codename=$1 apt=${2:-/etc/apt}
  {
    grep -hsE '^[[:space:]]*deb[[:space:]]' "$apt/sources.list" "$apt"/sources.list.d/*.list |
      awk -v c="$codename" '{ for (i = 2; i < NF; i++) if ($i !~ /^\[/ && $(i + 1) == c) { print $i; exit } }'
    for f in "$apt"/sources.list.d/*.sources; do
      [ -f "$f" ] || continue
      awk -v c="$codename" 'BEGIN { RS = ""; FS = "\n" }
        { uri = ""; hit = 0
          for (i = 1; i <= NF; i++) {
            if ($i ~ /^URIs:/) { sub(/^URIs:[[:space:]]*/, "", $i); split($i, u, " "); uri = u[1] }
            if ($i ~ /^Suites:/) { n = split($i, s, " "); for (k = 2; k <= n; k++) if (s[k] == c) hit = 1 }
          }
          if (hit && uri != "") print uri }' "$f"
    done
  } | sed -n 1p  # not head: a writer it cuts off would fail the pipeline
}

# What building the release archives needs (scripts/package.sh: the builds,
# CPack's .deb, which calls `file`, and the commit time from git).
PACKAGES=(cmake ninja-build g++ g++-mingw-w64-i686 binutils-mingw-w64-i686 g++-mingw-w64-x86-64
          binutils-mingw-w64-x86-64 dpkg-dev file git
          zlib1g-dev libz-mingw-w64-dev)
# SHA-256 for bundles' digests on Linux (Windows has it in the system).
PACKAGES+=(libssl-dev)
# `deps.sh package` installs only those; otherwise also what the tests run.
mode=${1:-all}
I386_LOADER=/lib/ld-linux.so.2
APT_DIR=/etc/apt
BINFMT_DIR=/proc/sys/fs/binfmt_misc
if [ "$mode" != package ]; then
  PACKAGES+=(googletest wine wine32:i386 wine64 xvfb xdotool openbox imagemagick x11-utils
             libx11-dev python3 bc time groff-base lintian meson make xxd
             gcc-i686-linux-gnu gcc-aarch64-linux-gnu gcc-arm-linux-gnueabihf gcc-riscv64-linux-gnu
             libc6-dev-i386-cross libc6-dev-arm64-cross libc6-dev-armhf-cross libc6-dev-riscv64-cross
             g++-mingw-w64-x86-64 qemu-user-static nasm clang-14 libclang-rt-14-dev lld-14 lld llvm-14
             gcc-s390x-linux-gnu gcc-powerpc64-linux-gnu gcc-powerpc64le-linux-gnu
             gcc-mips64el-linux-gnuabi64 gcc-powerpc-linux-gnu gcc-mips-linux-gnu
             libc6-dev-s390x-cross libc6-dev-ppc64-cross libc6-dev-ppc64el-cross
             libc6-dev-mips64el-cross libc6-dev-powerpc-cross libc6-dev-mips-cross
             gcc-arm-none-eabi libnewlib-arm-none-eabi gcc-riscv64-unknown-elf
             nodejs wabt emscripten
             bazel-bootstrap bazel-rules-cc bazel-rules-java bazel-platforms bazel-skylib nginx-core)
  # The gzip decoder's tests, fuzzer and bench compare it with zlib.
  PACKAGES+=(zlib1g-dev)
  # Compressed bundles: gzip checks their members, the bench compares pigz.
  PACKAGES+=(gzip pigz)
  # The Meson subproject test builds the same program three times; Meson puts
  # ccache before the compiler, so that two of them are the first one's hits.
  PACKAGES+=(ccache)
  # examples/web: its server's HTTP library, found through pkg-config, and
  # the clients its test asks for the site.
  PACKAGES+=(libcpp-httplib-dev pkgconf curl chromium)
  # The format of the product code is checked with this version of the tool.
  PACKAGES+=(clang-format-14)
fi

can_run_i386() { "$I386_LOADER" --version >/dev/null 2>&1; }

# Whether i386 programs need qemu-user: the loader is there (Wine's 32-bit half
# brings it) and the kernel will not run it. Asked only once the packages are
# in, since on a machine without 32-bit libraries the loader arrives with them.
needs_i386_emulator() { [ -e "$I386_LOADER" ] && ! can_run_i386; }

# qemu 7.2 in bookworm ignores MAP_FIXED_NOREPLACE, which makes every Wine
# start probe the whole address space (about 50 s); the backported qemu does not.
has_new_qemu() {
  dpkg --compare-versions "$(dpkg-query -W -f='${Version}' qemu-user-static 2>/dev/null || echo 0)" ge 1:8
}

apt_install() {
  as_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq \
    --no-install-recommends "$@"
}

install_missing() {
  local missing=() p
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -gt 0 ] || return 0
  if [ "$mode" != package ]; then
    dpkg --print-foreign-architectures | grep -qx i386 || as_root dpkg --add-architecture i386
  fi
  as_root apt-get -o DPkg::Lock::Timeout=600 update -qq
  apt_install "${missing[@]}"
}

# The backported qemu-user-static, from the backports of this machine's own
# release and archive.
install_backported_qemu() {
  has_new_qemu && return 0
  local codename
  codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
  if [ -z "$codename" ]; then
    echo "deps.sh: this system names no release; cannot install qemu-user-static from backports" >&2
    exit 1
  fi
  if ! grep -rqs "${codename}-backports" "$APT_DIR/sources.list" "$APT_DIR/sources.list.d/"; then
    local archive
    archive=$(debian_archive "$codename" "$APT_DIR")
    if [ -z "$archive" ]; then
      echo "deps.sh: no Debian archive for $codename in the apt sources; cannot add ${codename}-backports" >&2
      exit 1
    fi
    echo "deb $archive ${codename}-backports main" |
      as_root tee "$APT_DIR/sources.list.d/quillbyte-backports.list" >/dev/null
    as_root apt-get -o DPkg::Lock::Timeout=600 update -qq
  fi
  apt_install -t "${codename}-backports" qemu-user-static
}

# Where the kernel will not run i386 programs, hand them to qemu-user under
# handlers of our own names; handlers registered by anyone else stay as they are
# (a newer handler for the same programs is found first).
register_i386_handlers() {
  local binfmt=$BINFMT_DIR name
  [ -e $binfmt/register ] || as_root mount -t binfmt_misc binfmt_misc $binfmt
  for name in quillbyte-i386 quillbyte-i386d; do
    if [ -e $binfmt/$name ]; then echo -1 | as_root tee $binfmt/$name >/dev/null; fi
  done
  local magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00'
  local mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
  echo ":quillbyte-i386:M::${magic}\x02\x00\x03\x00:${mask}:/usr/bin/qemu-i386-static:F" | as_root tee $binfmt/register >/dev/null
  echo ":quillbyte-i386d:M::${magic}\x03\x00\x03\x00:${mask}:/usr/bin/qemu-i386-static:F" | as_root tee $binfmt/register >/dev/null
  can_run_i386 || { echo "deps.sh: i386 programs still do not run" >&2; exit 1; }
}

main() {
  export DEBIAN_FRONTEND=noninteractive
  install_missing
  if [ "$mode" != package ] && needs_i386_emulator; then
    install_backported_qemu
    register_i386_handlers
  fi
}

# The tests read the functions above without running anything.
[ "${QUILLBYTE_DEPS_SOURCED:-}" = 1 ] || main
