#!/usr/bin/env bash
# A large folder dropped on the window: the bundle is made on a thread of its
# own, so the window answers another program at once (its texts, read across
# processes) while the status bar counts the files; the form, the commands
# that change it and dropping are locked meanwhile; Escape stops the run, and
# the earlier bundle in the target folder is left whole with nothing new
# beside it. Afterwards the window takes the next drop as before.
#
#   long_drop.sh --program Quillbyte.exe --inspect qb_inspect.exe --shots DIR
#                --drop qb_xdnd_drop
set -u
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

begin_test long-drop "$@"
[[ -n $DROP && -x $DROP ]] || fail "no XDnD drop source (--drop '$DROP')"

WORK=$(mktemp -d)
trap 'stop_program; rm -rf "$WORK"' EXIT
CAPTION="Assemble File As Object Module"
TARGET_DIR="$WORK/target"
BIG_DIR="$WORK/drop/big"
SMALL_DIR="$WORK/drop/small"
mkdir -p "$TARGET_DIR" "$BIG_DIR" "$SMALL_DIR"
# 4,000 files in 40 folders: under Wine such a bundle takes far longer than
# the few seconds this test needs to look at the window and stop it.
python3 - "$BIG_DIR" <<'EOF_PY'
import os, sys
for d in range(40):
    folder = os.path.join(sys.argv[1], "part%02d" % d)
    os.makedirs(folder)
    for f in range(100):
        with open(os.path.join(folder, "file%03d.bin" % f), "wb") as out:
            out.write(bytes([d, f]) * 2048)
EOF_PY
printf 'small\n' >"$SMALL_DIR/one.txt"
# The bundle of an earlier run, which a stopped run must leave as it is.
printf 'EARLIER MODULE' >"$TARGET_DIR/big.obj"
printf 'EARLIER HEADER' >"$TARGET_DIR/big.h"
earlier=$(cd "$TARGET_DIR" && sha1sum * | paste -sd' ')

wine reg delete 'HKCU\Software\Quillbyte' /f </dev/null >/dev/null 2>&1 || true
wine reg add 'HKCU\Software\Quillbyte' /v TargetFolder /t REG_SZ /d "$(windows_path "$TARGET_DIR")" /f \
  </dev/null >/dev/null 2>&1 || fail "could not keep a target folder"
start_program "$PROGRAM" "$WORK"
wait_window kobi_Class "$CAPTION" "the main window"
MAIN_XID=$WINDOW_XID
drop_at_centre() {
  main_window || fail "the main window is gone"
  local cx cy cw ch
  IFS=, read -r cx cy <<<"$(kv clientorigin)"
  IFS=, read -r cw ch <<<"$(kv client)"
  "$DROP" $((cx + cw / 2)) $((cy + ch / 2)) "$@" || fail "the drop was not accepted"
}

say "== a large folder dropped: the window answers while the bundle is made"
drop_at_centre "$BIG_DIR"
# The inspector gives a window 5 seconds to answer each question; a window
# busy with the bundle on its own thread gives "<no reply>" and fails here.
# The status bar shortens the folder's path in its middle: its last part shows.
counting() { main_window && [[ $(status_text) =~ ^Z:.*'\big — bundling, '[0-9,]+' of 4,000 files, '.*'; Esc stops'$ ]]; }
poll 30 "the window to answer and count the files" counting ||
  fail "no answer while the bundle is made; status bar: '$(status_text)'"
say "ok: while the bundle is made: $(status_text)"
screenshot long-drop-running "$MAIN_XID"
bar=$(child_with class ToolbarWindow32) || fail "no tool bar"
for command in 50:0 51:0 52:0 53:1 54:1; do
  expect "button ${command%:*} enabled during the run" "$(kv "child.$bar.command.${command%:*}.enabled")" "${command#*:}"
done
for id in 699 702 700 701 703; do
  expect "control $id enabled during the run" "$(of_id enabled "$id")" 0
done
expect "drops taken during the run (WS_EX_ACCEPTFILES)" "$(($(kv exstyle) & 0x10))" 0

say "== Escape stops it: the earlier bundle stays whole, nothing new beside it"
xdotool key Escape
stopped='\big — not bundled: stopped; nothing was changed'
poll 60 "the status bar to say the run was stopped" status_ends "$stopped" ||
  fail "status bar after Escape: '$(status_text)'"
say "ok: $(status_text)"
expect "files in the target folder after the stop" "$(cd "$TARGET_DIR" && sha1sum * | paste -sd' ')" "$earlier"
expect "result line after the stop" "$(text_of_id 504)" ""
for id in 699 702 700 701 703; do
  expect "control $id enabled after the run" "$(of_id enabled "$id")" 1
done
expect "drops taken after the run (WS_EX_ACCEPTFILES)" "$(($(kv exstyle) & 0x10))" 16
screenshot long-drop-stopped "$MAIN_XID"

say "== the next drop is bundled as before"
drop_at_centre "$SMALL_DIR"
expect_text 504 "Bundle 'small': 1 file, 6 bytes" 1 "size line of the next bundle"
expect "files in the target folder" "$(ls "$TARGET_DIR" | paste -sd' ')" "big.h big.obj small.h small.obj"

say "== exit"
toolbar_click 54
expect_exit "a click on the exit button"

say "PASS"
