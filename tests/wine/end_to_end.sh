#!/usr/bin/env bash
# The whole job in the window, as a person does it, with the mouse and the
# keyboard only: Ctrl+O and the real file dialog, a folder with a long name in
# the real folder browser, an alignment, Tab through the form, edit the label,
# Enter to assemble; the files must land in the chosen folder and match what
# the command-line program writes. The status bar, the target line's ellipsis
# and the disabled buttons' look are checked on screen. Then F1 for the About
# box, and, in a second run, files and a folder dropped from an X drag source,
# names outside the code page, and the exit button.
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
# Long enough to be shortened with an ellipsis on the target line.
TARGET_DIR="$WORK/a target folder with a rather long name/and one more level below it/target"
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
status_text() { kv "child.$(child_with class msctls_statusbar32).part.0.text"; }
status_is() { main_window && [[ $(status_text) == "$1" ]]; }
status_starts() { main_window && [[ $(status_text) == "$1"* ]]; }
focus_id_is() { main_window && [[ $(kv focus.id) == "$1" ]]; }
expect_focus() {
  poll 10 "the focus on control $1" focus_id_is "$1" || true
  expect "control with the focus $2" "$(kv focus.id)" "$1"
}
# The mouse away from the tool bar, so no button is drawn hot in a screenshot.
park_mouse() { xdotool mousemove --sync 5 5 2>/dev/null || xdotool mousemove 5 5; sleep 0.5; }
# button_shot NAME ID: a screenshot of one tool bar button (last dump).
button_shot() {
  local bar i x y w h
  bar=$(child_with class ToolbarWindow32) || fail "no tool bar"
  for i in 0 1 2 3 4; do
    [[ $(kv "child.$bar.button.$i.id") == "$2" ]] || continue
    IFS=, read -r x y w h <<<"$(kv "child.$bar.button.$i.screen")"
    [[ -n $h ]] || fail "no screen rectangle for button $2"
    mkdir -p "$QB_SHOTS"
    import -window root -crop "${w}x${h}+${x}+${y}" +repage "$QB_SHOTS/$1.png" || fail "import failed"
    return
  done
  fail "no tool bar button for command $2"
}
# differing_percent A B: the share of pixels that differ by more than a little.
differing_percent() {
  local differ total
  differ=$(compare -metric AE -fuzz 8% "$1" "$2" null: 2>&1 | sed 's/[^0-9.].*//')
  total=$(identify -format '%[fx:w*h]' "$1")
  awk -v d="${differ%.*}" -v t="$total" 'BEGIN { printf "%d", 100 * d / t }'
}

say "== start with the target folder as the current directory"
wine reg delete 'HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\ComDlg32' /f \
  </dev/null >/dev/null 2>&1 || true
start_program "$PROGRAM" "$TARGET_DIR"
wait_window kobi_Class "$CAPTION" "the main window"
MAIN_XID=$WINDOW_XID

say "== the focus starts on the alignment list; the disabled buttons' look"
expect_focus 699 "at start-up"
park_mouse
main_window || fail "the main window is gone"
button_shot target-button-disabled 51
button_shot assemble-button-disabled 52

say "== Enter does nothing while Assemble is disabled"
xdotool key Return
sleep 1
main_window || fail "the main window is gone"
expect "result line after Enter with Assemble disabled" "$(text_of_id 504)" "-"
inspect '#32770' '*' && fail "a window opened on Enter: $(kv text)"
main_window

say "== Ctrl+O: choose the source file in the file dialog"
xdotool key ctrl+o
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
poll 10 "the status bar to name the source" status_is "$(windows_path "$SOURCE") — 5,179 bytes" || true
expect "status bar after Open" "$(status_text)" "$(windows_path "$SOURCE") — 5,179 bytes"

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
  main_window || fail "the main window is gone"
done
xdotool key Return
wait_closed '#32770' "Select Target Folder" "the folder browser"
expect_text 501 "$(windows_path "$TARGET_DIR")" 2 "target folder line"
bar=$(child_with class ToolbarWindow32) || fail "no tool bar"
expect "assemble button enabled" "$(kv child.$bar.command.52.enabled)" 1

say "== the long target folder is shortened in the middle, on one line"
line=$(awk '{ eq = index($0, "="); k = substr($0, 1, eq - 1); v = substr($0, eq + 1)
  if (split(k, p, ".") == 3 && p[1] == "child" && p[3] == "id" && v == 501) { n++; if (n == 2) { print p[2]; exit } } }' <<<"$INSPECT")
(( ($(kv child.$line.style) & 0x8000) != 0 )) || fail "the target line has no SS_PATHELLIPSIS: $(kv child.$line.style)"
IFS=, read -r lx ly lw lh <<<"$(kv child.$line.screen)"
park_mouse
screenshot target-line-long-folder "$MAIN_XID"
# Text wrapped to a second line would reach into the line's lower rows.
import -window root -crop "$((lw - 4))x4+$((lx + 2))+$((ly + 16))" +repage "$QB_SHOTS/target-line-lower-rows.png"
colours=$(convert "$QB_SHOTS/target-line-lower-rows.png" -format '%k' info:)
expect "colours in the target line's lower rows (no second line)" "$colours" 1
# The shortened path fills its one line to the right end, which lies inside
# the window; a wrapped or cut path would leave that end empty or hide it.
client_right=$(( $(kv clientorigin | cut -d, -f1) + $(kv client | cut -d, -f1) ))
((lx + lw <= client_right)) || fail "the target line ends at $((lx + lw)), past the window's client edge $client_right"
import -window root -crop "30x12+$((lx + lw - 30))+$((ly + 2))" +repage "$QB_SHOTS/target-line-right-end.png"
colours=$(convert "$QB_SHOTS/target-line-right-end.png" -format '%k' info:)
((colours > 1)) || fail "nothing is drawn at the right end of the target line"
say "ok: the long target folder is drawn on one line up to the line's right end"

say "== the disabled look of both buttons differs plainly from the enabled one"
main_window || fail "the main window is gone"
button_shot target-button-enabled 51
button_shot assemble-button-enabled 52
for b in target assemble; do
  p=$(differing_percent "$QB_SHOTS/$b-button-disabled.png" "$QB_SHOTS/$b-button-enabled.png")
  say "the $b button: $p % of its pixels differ between disabled and enabled"
  ((p >= 25)) || fail "the $b button's disabled look differs in only $p % of its pixels"
done

say "== pick the alignment 64"
click_child_id 699
box_dropped() { main_window && [[ $(kv child.$(child_with id 699).dropped) == 1 ]]; }
poll 30 "the alignment list to drop down" box_dropped || fail "the alignment list did not drop down"
xdotool key 6 Return
box_closed() { main_window && [[ $(kv child.$(child_with id 699).dropped) == 0 ]]; }
poll 30 "the alignment list to close" box_closed || fail "the alignment list stayed open"
expect "alignment selected" "$(kv child.$(child_with id 699).cursel)" 6
expect "alignment shown" "$(text_of_id 699)" 64

say "== Tab and Shift+Tab move through the form without typing a character"
main_window
expect_focus 699 "after the list closed"
xdotool key Tab
expect_focus 700 "after Tab"
xdotool key Tab
expect_focus 701 "after a second Tab"
xdotool key Tab
expect_focus 699 "after a third Tab"
xdotool key shift+Tab
expect_focus 701 "after Shift+Tab"
expect_text 700 "$MODULE" 1 "module name after the Tabs"
expect_text 701 my_pic_old_bmp 1 "label name after the Tabs"
expect "alignment after the Tabs" "$(kv child.$(child_with id 699).cursel)" 6

say "== change the label"
xdotool key ctrl+a
xdotool type --delay 30 "$LABEL"
expect_text 701 "$LABEL" 1 "label name after editing"

say "== Enter assembles"
xdotool key Return
expect_text 507 "Module file '$MODULE' written to disk" 1 "module line"
expect_text 504 "Raw data size : $SIZE bytes" 1 "size line"
expect_text 505 "Module written with 64 byte alignment" 1 "alignment line"
expect_text 506 "Include file '$INCLUDE' written to disk" 1 "include line"
for f in "$MODULE" "$INCLUDE"; do
  [[ -f $TARGET_DIR/$f ]] || fail "$f is not in the target folder; it has: $(ls "$TARGET_DIR")"
  [[ ! -e $SOURCE_DIR/$f ]] || fail "$f was written into the source's folder"
done
expect "files in the source's folder" "$(ls "$SOURCE_DIR")" "my pic.old.bmp"
poll 10 "the status bar to report the run" status_starts "Assembled in " || true
[[ $(status_text) =~ ^Assembled\ in\ [0-9]+\.[0-9][0-9]\ s$ ]] || fail "status bar after Enter: '$(status_text)'"
say "ok: status bar after assembling: $(status_text)"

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

say "== F1: the About box"
xdotool key F1
wait_window '#32770' " About" "the About box"
screenshot about-box "$WINDOW_XID"
click_child_id 1 Button
wait_closed '#32770' " About" "the About box"
# The window active again: the focus is back on the field it left.
main_window
expect_focus 701 "after the About box closed"
screenshot main-window-after-assembly "$MAIN_XID"

say "== a second run: drops"
main_window || fail "the main window is gone"
toolbar_click 54
expect_exit "a click on the exit button"
DROP_DIR="$WORK/drop"
start_program "$PROGRAM" "$TARGET_DIR"
wait_window kobi_Class "$CAPTION" "the main window"
MAIN_XID=$WINDOW_XID
drop_at_centre() {
  main_window || fail "the main window is gone"
  local cx cy cw ch
  IFS=, read -r cx cy <<<"$(kv clientorigin)"
  IFS=, read -r cw ch <<<"$(kv client)"
  "$DROP" $((cx + cw / 2)) $((cy + ch / 2)) "$@" || fail "the drop was not accepted"
}

say "== a dropped folder is refused and changes nothing"
mkdir -p "$DROP_DIR/a folder"
drop_at_centre "$DROP_DIR/a folder"
wait_window '#32770' "Quillbyte" "the error box"
want="'$(windows_path "$DROP_DIR/a folder")' is a folder; drop a file."
child_with text "$want" >/dev/null || fail "the error box does not say \"$want\"; it has: $(grep '\.text=' <<<"$INSPECT")"
say "ok: the error box says $want"
click_child_id 1 Button
wait_closed '#32770' "Quillbyte" "the error box"
expect_text 700 "" 1 "module name after the dropped folder"
bar=$(child_with class ToolbarWindow32) || fail "no tool bar"
expect "target folder button after the dropped folder" "$(kv child.$bar.command.51.enabled)" 0
expect "status bar after the dropped folder" "$(status_text)" ""

say "== dropped files: the first becomes the source"
DROPPED="$DROP_DIR/dropped file.txt"
printf 'dropped\n' >"$DROPPED"
printf 'second\n' >"$DROP_DIR/second.txt"
drop_at_centre "$DROPPED" "$DROP_DIR/second.txt"
expect_text 700 dropped_file_txt.obj 1 "module name after the drop"
expect_text 701 dropped_file_txt 1 "label name after the drop"
bar=$(child_with class ToolbarWindow32) || fail "no tool bar"
expect "target folder button after the drop" "$(kv child.$bar.command.51.enabled)" 1
want="$(windows_path "$DROPPED") — 8 bytes; 1 more dropped file was left out"
poll 10 "the status bar to name the dropped file" status_is "$want" || true
expect "status bar after the drop" "$(status_text)" "$want"
screenshot main-window-after-drop "$MAIN_XID"

say "== names outside the code page: the very file dropped is embedded"
UNI_DIR="$WORK/unicode"
mkdir -p "$UNI_DIR"
head -c 300 /dev/urandom >"$UNI_DIR/a.bin"
head -c 301 /dev/urandom >"$UNI_DIR/ａ.bin"
head -c 302 /dev/urandom >"$UNI_DIR/データ.bin"
# The target: the program's current directory, accepted as the browser opens on it.
for attempt in 1 2 3; do
  toolbar_click 51
  wait_window '#32770' "Select Target Folder" "the folder browser"
  poll 10 "the target folder to be selected in the tree" tree_at_target && break
  ((attempt < 3)) || fail "the folder browser did not select the current directory in three openings"
  xdotool key Escape
  wait_closed '#32770' "Select Target Folder" "the folder browser"
  main_window
done
xdotool key Return
wait_closed '#32770' "Select Target Folder" "the folder browser"
expect_text 501 "$(windows_path "$TARGET_DIR")" 2 "target folder line"
bar=$(child_with class ToolbarWindow32) || fail "no tool bar"
expect "assemble button enabled" "$(kv child.$bar.command.52.enabled)" 1
contains() { python3 -c 'import sys; sys.exit(0 if open(sys.argv[2], "rb").read() in open(sys.argv[1], "rb").read() else 1)' "$1" "$2"; }
for name in ａ.bin データ.bin; do
  label="${name%.bin}_bin"
  drop_at_centre "$UNI_DIR/$name"
  expect_text 701 "$label" 1 "label name for $name"
  expect_text 700 "$label.obj" 1 "module name for $name"
  poll 10 "the status bar to name $name" status_starts "$(windows_path "$UNI_DIR/$name") — " || true
  # The label is no name for an assembler, which the status bar adds.
  want="$(windows_path "$UNI_DIR/$name") — $(stat -c %s "$UNI_DIR/$name") bytes; warning: the label '$label' holds '${name:0:1}'"
  [[ $(status_text) == "$want"* ]] || fail "status bar for $name: have '$(status_text)', want '$want...'"
  say "ok: status bar for $name: $(status_text)"
  xdotool key Return
  expect_text 507 "Module file '$label.obj' written to disk" 1 "module line for $name"
  [[ -f "$TARGET_DIR/$label.obj" ]] || fail "no $label.obj in the target folder; it has: $(ls "$TARGET_DIR")"
  contains "$TARGET_DIR/$label.obj" "$UNI_DIR/$name" || fail "$label.obj does not hold the bytes of $name"
  ! contains "$TARGET_DIR/$label.obj" "$UNI_DIR/a.bin" || fail "$label.obj holds the bytes of a.bin"
  say "ok: $label.obj holds the bytes of $name and not those of a.bin"
done
[[ ! -e "$TARGET_DIR/a_bin.obj" ]] || fail "a_bin.obj was written: a look-alike was taken"

say "== exit"
toolbar_click 54
expect_exit "a click on the exit button"
say "PASS"
