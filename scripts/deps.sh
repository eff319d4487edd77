#!/usr/bin/env bash
# Installs what building and testing Quillbyte needs on Debian 12, and makes
# 32-bit x86 Linux programs (the i386 Wine loader) runnable where the kernel
# refuses them. Safe to run again: it only installs what is missing.
set -euo pipefail

need_root() {
  if [ "$(id -u)" -ne 0 ]; then
    echo "deps.sh: run as root (it calls apt-get and registers binfmt handlers)" >&2
    exit 1
  fi
}

PACKAGES=(cmake ninja-build g++ googletest g++-mingw-w64-i686 binutils-mingw-w64-i686
          wine wine32:i386 wine64 xvfb xdotool openbox imagemagick x11-utils libx11-dev
          python3 bc time dpkg-dev groff-base
          gcc-i686-linux-gnu gcc-aarch64-linux-gnu gcc-arm-linux-gnueabihf gcc-riscv64-linux-gnu
          libc6-dev-i386-cross libc6-dev-arm64-cross libc6-dev-armhf-cross libc6-dev-riscv64-cross
          g++-mingw-w64-x86-64 qemu-user-static nasm clang-14 lld-14 lld llvm-14)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

can_run_i386() { /lib/ld-linux.so.2 --version >/dev/null 2>&1; }

# qemu 7.2 in bookworm ignores MAP_FIXED_NOREPLACE, which makes every Wine
# start probe the whole address space (about 50 s); the backported qemu does not.
want_qemu=0
if [ -e /lib/ld-linux.so.2 ] && ! can_run_i386; then want_qemu=1; fi

if [ ${#missing[@]} -gt 0 ] || { [ $want_qemu = 1 ] && ! dpkg --compare-versions "$(dpkg-query -W -f='${Version}' qemu-user-static 2>/dev/null || echo 0)" ge 1:8; }; then
  need_root
  export DEBIAN_FRONTEND=noninteractive
  dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386
  if [ ! -f /etc/apt/sources.list.d/quillbyte-backports.list ] && \
     ! grep -rqs 'bookworm-backports' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    echo 'deb http://deb.debian.org/debian bookworm-backports main' > /etc/apt/sources.list.d/quillbyte-backports.list
  fi
  apt-get update -qq
  if [ ${#missing[@]} -gt 0 ]; then
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
fi

# Where the kernel will not run i386 programs, hand them to qemu-user.
if [ -e /lib/ld-linux.so.2 ] && ! can_run_i386; then
  need_root
  if ! dpkg --compare-versions "$(dpkg-query -W -f='${Version}' qemu-user-static 2>/dev/null || echo 0)" ge 1:8; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get install -y -qq --no-install-recommends -t bookworm-backports qemu-user-static
  fi
  binfmt=/proc/sys/fs/binfmt_misc
  [ -e $binfmt/register ] || mount -t binfmt_misc binfmt_misc $binfmt
  for name in qemu-i386 qemu-i386d; do
    [ -e $binfmt/$name ] && echo -1 > $binfmt/$name
  done
  magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00'
  mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
  echo ":qemu-i386:M::${magic}\x02\x00\x03\x00:${mask}:/usr/bin/qemu-i386-static:F" > $binfmt/register
  echo ":qemu-i386d:M::${magic}\x03\x00\x03\x00:${mask}:/usr/bin/qemu-i386-static:F" > $binfmt/register
  can_run_i386 || { echo "deps.sh: i386 programs still do not run" >&2; exit 1; }
fi
