#!/usr/bin/env bash
# The README's commands in a row, as a new user runs them on a machine with no
# locale: `bash scripts/run.sh`, then `bash scripts/test.sh`. The scripts run
# from a copy of scripts/ in which the installer and the desktop session do
# nothing, with cmake, ctest and Wine replaced by recorders. Checked: Wine and
# the tests run in a UTF-8 locale, and the build folders the tests run in are
# configured with the tests on, whatever ran before.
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
"${clean_env[@]}" bash "$root/scripts/test.sh" > "$work/test.log" 2>&1 || fail "test.sh: $(cat "$work/test.log")"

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
finish
