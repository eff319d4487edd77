#!/usr/bin/env bash
# The whole job in the window, as a person does it, with the mouse and the
# keyboard only: choose a file in the real file dialog, a folder in the real
# folder browser, pick an alignment, edit the label, assemble; the files must
# land in the chosen folder and match what the command-line program writes.
# Then the About box, a file dropped from an X drag source, and the exit button.
#
#   end_to_end.sh --program Quillbyte.exe --inspect qb_inspect.exe --shots DIR
#                 --reference quillbyte-cli.exe|quillbyte --drop qb_xdnd_drop
set -u
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

begin_test end-to-end "$@"
[[ -n $REFERENCE && -f $REFERENCE ]] || fail "no command-line program to compare with (--reference '$REFERENCE')"
[[ -n $DROP && -x $DROP ]] || fail "no XDnD drop source (--drop '$DROP')"
REFERENCE=$(realpath "$REFERENCE")

WORK=$(mktemp -d)
trap 'stop_program; rm -rf "$WORK"' EXIT
CAPTION="Assemble File As Object Module"
SOURCE_DIR="$WORK/source files"
TARGET_DIR="$WORK/target"
REFERENCE_DIR="$WORK/reference"
mkdir -p "$SOURCE_DIR" "$TARGET_DIR" "$REFERENCE_DIR" "$WORK/drop"
SOURCE="$SOURCE_DIR/my pic.old.bmp"
SIZE=5179
head -c "$SIZE" /dev/urandom >"$SOURCE"
MODULE=my_pic_old_bmp.obj
INCLUDE=my_pic_old_bmp.inc
LABEL=picture_data
windows_path() { winepath -w "$1" 2>/dev/null </dev/null | tr -d '\r'; }

main_window() { inspect kobi_Class "$CAPTION"; }
# text_of_id ID [N]: the text of the Nth (default first) child with that id.
text_of_id() {
  awk -v id="$1" -v want="${2:-1}" '
    { eq = index($0, "="); key = substr($0, 1, eq - 1); val = substr($0, eq + 1)
      if (split(key, p, ".") == 3 && p[1] == "child") {
        if (p[3] == "id" && val == id) seen[p[2]] = ++count
        if (p[3] == "text" && seen[p[2]] == want) { print val; exit } } }' <<<"$INSPECT"
}
has_text() { main_window && [[ $(text_of_id "$1" "${3:-1}") == "$2" ]]; }
expect_text() {
  poll 30 "control $1 to read '$2'" has_text "$@" || true
  expect "${4:-text of control $1}" "$(text_of_id "$1" "${3:-1}")" "$2"
}

say "== start with the target folder as the current directory"
wine reg delete 'HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\ComDlg32' /f \
  </dev/null >/dev/null 2>&1 || true
start_program "$PROGRAM" "$TARGET_DIR"
wait_window kobi_Class "$CAPTION" "the main window"
MAIN_XID=$WINDOW_XID

say "== choose the source file in the file dialog"
toolbar_click 50
wait_window '#32770' "Open Source File" "the file dialog"
# First into the source's folder, as a person who browses there (the dialog
# then also moves the process's current directory), then the file itself.
xdotool type --delay 30 "$(windows_path "$SOURCE_DIR")"
xdotool key Return
# The "Look in" box (control 1137) names the folder the dialog shows.
in_source_dir() {
  inspect '#32770' "Open Source File" && [[ $(text_of_id 1137) == "$(basename "$SOURCE_DIR")" ]]
}
poll 30 "the file dialog to show the source's folder" in_source_dir ||
  fail "the file dialog shows '$(text_of_id 1137)', not '$(basename "$SOURCE_DIR")'"
xdotool type --delay 30 "$(basename "$SOURCE")"
xdotool key Return
wait_closed '#32770' "Open Source File" "the file dialog"
expect_text 700 "$MODULE" 1 "proposed module name"
expect_text 701 my_pic_old_bmp 1 "proposed label name"
bar=$(child_with class ToolbarWindow32) || fail "no tool bar"
expect "target folder button enabled" "$(kv child.$bar.command.51.enabled)" 1

say "== choose the target folder in the folder browser"
# The program selects its current directory, the target folder, in the tree.
# Wine's tree now and then stops short of it (at the drive); a person would see
# that, cancel and open the browser again, and so does this test, twice at most.
tree_at_target() {
  inspect '#32770' "Select Target Folder" || return 1
  local tree
  tree=$(child_with class SysTreeView32) && [[ $(kv child.$tree.selected) == "$(basename "$TARGET_DIR")" ]]
}
for attempt in 1 2 3; do
  toolbar_click 51
  wait_window '#32770' "Select Target Folder" "the folder browser"
  poll 10 "the target folder to be selected in the tree" tree_at_target && break
  tree=$(child_with class SysTreeView32)
  say "attempt $attempt: the tree shows '$(kv child.$tree.selectedpath)'; cancelling"
  ((attempt < 3)) || fail "the folder browser did not select the current directory in three openings"
  xdotool key Escape
  wait_closed '#32770' "Select Target Folder" "the folder browser"
done
xdotool key Return
wait_closed '#32770' "Select Target Folder" "the folder browser"
expect_text 501 "$(windows_path "$TARGET_DIR")" 2 "target folder line"
bar=$(child_with class ToolbarWindow32) || fail "no tool bar"
expect "assemble button enabled" "$(kv child.$bar.command.52.enabled)" 1

say "== pick the alignment 64"
click_child_id 699
box_dropped() { main_window && [[ $(kv child.$(child_with id 699).dropped) == 1 ]]; }
poll 30 "the alignment list to drop down" box_dropped || fail "the alignment list did not drop down"
xdotool key 6 Return
box_closed() { main_window && [[ $(kv child.$(child_with id 699).dropped) == 0 ]]; }
poll 30 "the alignment list to close" box_closed || fail "the alignment list stayed open"
expect "alignment selected" "$(kv child.$(child_with id 699).cursel)" 6
expect "alignment shown" "$(text_of_id 699)" 64

say "== change the label"
click_child_id 701
xdotool key ctrl+a
xdotool type --delay 30 "$LABEL"
expect_text 701 "$LABEL" 1 "label name after editing"

say "== assemble"
toolbar_click 52
expect_text 507 "Module file '$MODULE' written to disk" 1 "module line"
expect_text 504 "Raw data size : $SIZE bytes" 1 "size line"
expect_text 505 "Module written with 64 byte alignment" 1 "alignment line"
expect_text 506 "Include file '$INCLUDE' written to disk" 1 "include line"
for f in "$MODULE" "$INCLUDE"; do
  [[ -f $TARGET_DIR/$f ]] || fail "$f is not in the target folder; it has: $(ls "$TARGET_DIR")"
  [[ ! -e $SOURCE_DIR/$f ]] || fail "$f was written into the source's folder"
done
expect "files in the source's folder" "$(ls "$SOURCE_DIR")" "my pic.old.bmp"

say "== the same job with the command-line program"
if [[ $REFERENCE == *.exe ]]; then
  (cd "$WORK" && wine "$REFERENCE" -m "$MODULE" -l "$LABEL" -a 64 -C "$(windows_path "$REFERENCE_DIR")" \
    "$(windows_path "$SOURCE")" </dev/null) || fail "the command-line program failed"
else
  "$REFERENCE" -m "$MODULE" -l "$LABEL" -a 64 -C "$REFERENCE_DIR" "$SOURCE" </dev/null ||
    fail "the command-line program failed"
fi
for f in "$MODULE" "$INCLUDE"; do
  [[ -f $REFERENCE_DIR/$f ]] || fail "the command-line program wrote no $f"
  cmp "$REFERENCE_DIR/$f" "$TARGET_DIR/$f" || fail "$f from the window differs from the command-line program's"
  say "ok: $f is byte-identical to the command-line program's ($(stat -c %s "$TARGET_DIR/$f") bytes)"
done

say "== the About box"
toolbar_click 53
wait_window '#32770' " About" "the About box"
screenshot about-box "$WINDOW_XID"
click_child_id 1 Button
wait_closed '#32770' " About" "the About box"

say "== drop a file on the window"
DROPPED="$WORK/drop/dropped file.txt"
echo dropped >"$DROPPED"
main_window || fail "the main window is gone"
IFS=, read -r cx cy <<<"$(kv clientorigin)"
IFS=, read -r cw ch <<<"$(kv client)"
"$DROP" $((cx + cw / 2)) $((cy + ch / 2)) "$DROPPED" || fail "the drop was not accepted"
wait_window '#32770' "WM_DROPFILES" "the message box"
want=$(windows_path "$DROPPED")
n=$(child_with text "$want") || fail "the message box does not show '$want'; it has: $(grep '\.text=' <<<"$INSPECT")"
say "ok: the message box shows $want"
has_icon=0
for ((i = 0; i < $(kv children); i++)); do
  [[ $(kv child.$i.class) == Static ]] && (( ($(kv child.$i.style) & 0x1F) == 3 )) && has_icon=1
done
expect "message box has an icon (an SS_ICON static)" "$has_icon" 1
click_child_id 1 Button
wait_closed '#32770' "WM_DROPFILES" "the message box"
expect_text 507 "Module file '$MODULE' written to disk" 1 "module line after the drop"
expect_text 700 "$MODULE" 1 "module name after the drop"

screenshot main-window-after-assembly "$MAIN_XID"

say "== exit"
toolbar_click 54
expect_exit "a click on the exit button"
say "PASS"
