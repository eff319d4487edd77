#!/usr/bin/env bash
# A bundle of a real folder tree as each target's own toolchain sees it: a C
# program built with the target's compiler finds every file by path, compares
# every byte, lists a folder and fails missing paths, run natively, under
# qemu-user or under Wine; where nothing here runs the target, the program is
# linked with lld and the bundle read back from it. A second bundle and a
# single-file module are linked beside the first.
#   bundle_targets_test.sh QUILLBYTE TARGET
set -euo pipefail
quillbyte=$1
target=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export WINEDEBUG=-all
# Wine maps file names through the locale.
[[ $(locale charmap 2>/dev/null) == UTF-8 ]] || export LC_ALL=C.UTF-8

need() {
  local tool
  for tool; do
    command -v "$tool" > /dev/null || { echo "FAIL: $tool is missing (scripts/deps.sh installs it)"; exit 1; }
  done
}

run=()
case $target in
  i386-windows) way=run cc=i686-w64-mingw32-gcc run=(wine) ;;
  x86_64-windows) way=run cc=x86_64-w64-mingw32-gcc run=(wine) ;;
  x86_64-linux) way=run cc=gcc ;;
  aarch64-linux) way=run cc=aarch64-linux-gnu-gcc run=(qemu-aarch64-static -L /usr/aarch64-linux-gnu) ;;
  aarch64-macos) way=lld clang=arm64-apple-macos11 arch=arm64 ;;
  *) echo "FAIL: no way to test bundles for $target"; exit 1 ;;
esac
suffix=$([[ $target == *-windows ]] && echo .obj || echo .o)
if [[ $way == run ]]; then
  need "$cc" ${run[0]:+"${run[0]}"}
else
  need clang-14 ld64.lld-14 llvm-nm-14 python3
fi

# The tree: nested folders, an empty file, spaces, hyphens, letters outside
# ASCII, a hidden file, two logo.png, sizes that cross the copy's pieces.
mkdir -p "tree/img/sub folder" tree/fonts "tree/a b" tree/img-2 other
printf 'logo' > tree/img/logo.png
printf 'another logo' > "tree/img/sub folder/logo.png"
head -c 3001 /dev/urandom > tree/img/app-icon.png
: > tree/empty.txt
printf 'hidden' > tree/.hidden
printf 'gr\xc3\xbc\xc3\x9fe' > "tree/fonts/grüße.txt"
printf 'Japanese' > tree/fonts/データ.txt
head -c 1200000 /dev/urandom > "tree/a b/big data.bin"
printf 'x' > tree/img-2/x
printf 'other' > other/logo.png
printf 'single' > single.bin
(cd tree && find . -type f | sed 's|^\./||' | LC_ALL=C sort) > manifest.txt

failures=0
fail() {
  echo "FAIL $target $*"
  failures=$((failures + 1))
}

# One case: the first bundle's options, then its check.
run_case() {  # alignment zero(0/1) options...
  local align=$1 zero=$2
  shift 2
  local what="-a $align${*:+ $*}"
  if ! "$quillbyte" --bundle assets -t "$target" -a "$align" "$@" tree > report.txt 2>&1 ||
    ! "$quillbyte" --bundle more -t "$target" other > /dev/null 2>&1 ||
    ! "$quillbyte" -t "$target" -l single_bin -m "single$suffix" -H single.h --no-include single.bin > /dev/null 2>&1; then
    fail "$what: quillbyte failed: $(cat report.txt)"
    return
  fi
  grep -q "^Bundle 'assets': $(wc -l < manifest.txt) files, " report.txt || fail "$what: report $(cat report.txt)"
  if [[ $way == lld ]]; then
    if clang-14 --target="$clang" -std=c99 -Wall -Wextra -pedantic -Werror -ffreestanding -O1 \
         -I. -I"$here/freestanding" -c "$here/check_bundle_linked.c" -o check.o > build.txt 2>&1 &&
       ld64.lld-14 -arch "$arch" -platform_version macos 11.0 11.0 -e _start -o check.exe check.o \
         "assets$suffix" "more$suffix" >> build.txt 2>&1; then
      local address
      address=$(llvm-nm-14 check.exe | awk '$3 == "_assets_quillbyte_bundle_v2" { print $1 }')
      if out=$(python3 "$here/linked_bundle.py" "$here/../targets/image_bytes.py" check.exe \
                 "${address:-0}" tree manifest.txt "$align" "$zero" 2>&1); then
        echo "$target, $what: $out"
      else
        fail "$what: $out"
      fi
    else
      fail "$what: the program does not link: $(cat build.txt)"
    fi
    return
  fi
  if ! "$cc" -std=c99 -Wall -Wextra -pedantic -Werror -O1 -I. -o check.exe "$here/check_bundle.c" \
         "assets$suffix" "more$suffix" "single$suffix" > build.txt 2>&1; then
    fail "$what: the program does not build: $(cat build.txt)"
    return
  fi
  local out
  if out=$("${run[@]}" ./check.exe tree manifest.txt "$align" "$zero" 2>&1); then
    echo "$target, $what: $out"
  else
    fail "$what: $out"
  fi
}

run_case 16 0
run_case 4096 1 -z -r
run_case 1 1 -z

if [[ $target == *-windows ]]; then
  # lld-link as MSVC-style builds run it takes a bundle, hidden as every bundle
  # is by default, into a program (whose bundle is read back from the image)
  # and into a DLL without a word; in MinGW style, which exports a DLL's
  # symbols by itself, the DLL exports the bundle only with --export.
  need clang-14 lld-link llvm-readobj-14 llvm-nm-14 python3
  case $target in
    i386-windows) msvc=i686-pc-windows-msvc machine=x86 symbol=_assets_quillbyte_bundle_v2 safeseh=/safeseh:no ;;
    *) msvc=x86_64-pc-windows-msvc machine=x64 symbol=assets_quillbyte_bundle_v2 safeseh= ;;
  esac
  for export in "" --export; do
    what="lld-link${export:+ $export}"
    if ! { "$quillbyte" --bundle assets -t "$target" $export tree && "$quillbyte" --bundle more -t "$target" other &&
        clang-14 --target="$msvc" -std=c99 -ffreestanding -O1 -I. -I"$here/freestanding" \
          -c "$here/check_bundle_linked.c" -o check.obj; } > build.txt 2>&1; then
      fail "$what: $(cat build.txt)"
      continue
    fi
    if lld-link "/machine:$machine" /entry:start /subsystem:console /nodefaultlib /debug:symtab $safeseh \
        /out:check.exe check.obj assets.obj more.obj > build.txt 2>&1 && [[ ! -s build.txt ]]; then
      address=$(llvm-nm-14 check.exe | awk -v s="$symbol" '$3 == s { print $1 }')
      if out=$(python3 "$here/linked_bundle.py" "$here/../targets/image_bytes.py" check.exe \
                 "${address:-0}" tree manifest.txt 16 0 2>&1); then
        echo "$target, $what, a program: $out"
      else
        fail "$what: the program's bundle: $out"
      fi
    else
      fail "$what: lld-link does not take the bundle into a program without a word: $(cat build.txt)"
    fi
    lld-link "/machine:$machine" /dll /noentry $safeseh /out:plain.dll check.obj assets.obj more.obj > build.txt 2>&1 &&
      [[ ! -s build.txt ]] || fail "$what: lld-link does not take the bundle into a DLL without a word: $(cat build.txt)"
    if lld-link -lldmingw "/machine:$machine" /dll /noentry /out:auto.dll check.obj assets.obj more.obj \
        > build.txt 2>&1; then
      exported=$(llvm-readobj-14 --coff-exports auto.dll | grep -c 'Name: assets_quillbyte_bundle_v2$' || true)
      if [[ ($export == "" && $exported != 0) || ($export != "" && $exported != 1) ]]; then
        fail "$what: the MinGW-style DLL exports assets_quillbyte_bundle $exported times"
      else
        echo "$target, $what: the MinGW-style DLL exports the bundle $exported times"
      fi
    else
      fail "$what: lld-link -lldmingw: $(cat build.txt)"
    fi
  done
fi

if [[ $target == x86_64-linux ]]; then
  # The header under other compilers and language versions, and its C++ side.
  need clang-14 clang++-14
  "$quillbyte" --bundle assets -t "$target" tree > /dev/null
  for compiler in "gcc -std=c11" "clang-14 -std=c99" "clang-14 -std=c17"; do
    # shellcheck disable=SC2086
    if $compiler -Wall -Wextra -pedantic -Werror -O1 -I. -o check.exe "$here/check_bundle.c" \
         assets.o more.o single.o > build.txt 2>&1 && out=$(./check.exe tree manifest.txt 16 0 2>&1) &&
       $compiler -Wall -Wextra -pedantic -Werror -Wconversion -Wsign-conversion -Wshadow -Wcast-qual \
         -fsyntax-only -I. -include assets.h -x c /dev/null > build.txt 2>&1; then
      echo "$target, C with $compiler: $out"
    else
      fail "C with $compiler: $(cat build.txt) ${out:-}"
    fi
  done
  for compiler in "g++ -std=c++11" "g++ -std=c++17 -fno-exceptions -fno-rtti" \
                  "clang++-14 -std=c++14" "clang++-14 -std=c++20 -fno-exceptions"; do
    # shellcheck disable=SC2086
    # The header also under the stricter warnings C++ projects turn on.
    if $compiler -Wall -Wextra -pedantic -Werror -Wold-style-cast -Wconversion -Wsign-conversion \
         -Wshadow -Wcast-qual -Wzero-as-null-pointer-constant -O1 -I. -o check_cpp.exe "$here/check_bundle.cpp" \
         assets.o more.o > build.txt 2>&1 && out=$(./check_cpp.exe tree manifest.txt 2>&1); then
      echo "$target, C++ with $compiler: $out"
    else
      fail "C++ with $compiler: $(cat build.txt) ${out:-}"
    fi
  done
fi

if ((failures > 0)); then
  echo "$failures case(s) failed for $target"
  exit 1
fi
echo "all cases passed for $target"
