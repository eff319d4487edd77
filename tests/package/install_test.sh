#!/usr/bin/env bash
# Libraries that embed data, installed and used from the install tree alone:
# installed/producer builds a static, a shared and an object library and a
# bundle, and installs them with an exported package; installed/consumer, with
# the producer's source and build gone and Quillbyte out of sight, finds that
# package, links all three and checks each one's data.
#   install_test.sh --source DIR --build DIR --work DIR
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
read_arguments "$@"
need cmake ninja cc ar

rm -rf "$work" && mkdir -p "$work"
quillbyte_prefix=$work/quillbyte
cmake --install "$build_dir" --prefix "$quillbyte_prefix" > "$work/quillbyte.log" ||
  { echo "FAIL: cmake --install: $(cat "$work/quillbyte.log")"; exit 1; }
producer=$work/producer-source
cp -r "$here/installed/producer" "$producer"
installed=$work/installed

configure_and_build producer "$producer" -G Ninja -DCMAKE_PREFIX_PATH="$quillbyte_prefix" || finish
cmake --install "$work/producer" --prefix "$installed" > "$work/producer.install.log" 2>&1 ||
  { fail "producer: install failed: $(tail -20 "$work/producer.install.log")"; finish; }

# What the install tree holds: each library with its data, the headers, the
# data objects beside the object library's own.
for file in lib/libpstatic.a lib/libpshared.so include/greeting_txt.h include/assets.h \
  include/pobjects/bye.h lib/producer/assets.o lib/producer/bye.o lib/cmake/producer/producerConfig.cmake; do
  [[ -f $installed/$file ]] || fail "install: no $file: $(cd "$installed" && find . -type f | sort | tr '\n' ' ')"
done
objects_c=$(find "$installed/lib/producer" -name 'objects.c.o*')
[[ -n $objects_c ]] || fail "install: the object library's compiled object is missing"
members=$(ar t "$installed/lib/libpstatic.a" | sort | tr '\n' ' ')
[[ $members == "greeting_txt.o static.c.o " ]] || fail "install: libpstatic.a holds [$members]"

# Nothing but the install tree from here on.
rm -rf "$producer" "$work/producer" "$quillbyte_prefix"
if configure_and_build consumer "$here/installed/consumer" -G Ninja -DCMAKE_PREFIX_PATH="$installed"; then
  "$work/consumer/consumer" > "$work/consumer.report" 2>&1 ||
    fail "consumer: $(cat "$work/consumer.report")"
  grep -qx "all installed data found" "$work/consumer.report" ||
    fail "consumer: $(cat "$work/consumer.report")"
  # The installed objects were linked, not the producer's build tree's.
  grep -q "$installed/lib/producer/assets.o" "$work/consumer/build.ninja" ||
    fail "consumer: the bundle's installed object is not linked"
fi

finish
