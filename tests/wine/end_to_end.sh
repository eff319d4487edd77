#!/usr/bin/env bash
# The whole job in the window, as a person does it, with the keyboard alone:
# Ctrl+O and the real file dialog, Ctrl+T and a folder with a long name in the
# real folder browser, an alignment, Tab through the form (only the field typed
# in shows a selection), Escape in each field and after F10 or Alt (the window
# stays, the text too), the label edited, Enter to assemble; the files must
# land in the chosen folder and match what the command-line program writes.
# Then F1 for the About box and F10 to reach the tool bar's exit. A second
# start finds the choices kept; a third, with damaged kept values, falls back
# for those and keeps the sound ones, and a folder dropped on it without a
# target folder writes nothing and says why.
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

# expect_window_kept WHAT: the window is still there with the names typed.
expect_window_kept() {
  sleep 0.5
  main_window || fail "the main window is gone after $1"
  expect "module name after $1" "$(text_of_id 700)" "$MODULE"
  expect "label name after $1" "$(text_of_id 701)" "$2"
}
say "== a first start, with the target folder as the current directory"
wine reg delete 'HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\ComDlg32' /f \
  </dev/null >/dev/null 2>&1 || true
wine reg delete 'HKCU\Software\Quillbyte' /f </dev/null >/dev/null 2>&1 || true
start_program "$PROGRAM" "$TARGET_DIR"
wait_window kobi_Class "$CAPTION" "the main window"
MAIN_XID=$WINDOW_XID

say "== every window of the program is a Unicode one"
expect "main window made with the wide calls" "$(kv unicode)" 1
for ((i = 0; i < $(kv children); i++)); do
  expect "$(kv child.$i.class) $(kv child.$i.id) made with the wide calls" "$(kv child.$i.unicode)" 1
done

say "== the focus starts on the alignment list; the disabled buttons' look"
expect_focus 699 "at start-up"
park_mouse
main_window || fail "the main window is gone"
button_shot target-button-disabled 51
button_shot assemble-button-disabled 52

say "== Enter and Ctrl+T do nothing while their buttons are disabled"
xdotool key Return
xdotool key ctrl+t
sleep 1
main_window || fail "the main window is gone"
expect "result line after Enter with Assemble disabled" "$(text_of_id 504)" "-"
inspect '#32770' '*' && fail "a window opened on Enter or Ctrl+T: $(kv text)"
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
poll 10 "the status bar to give the source's size" status_ends " — 5,179 bytes" || true
[[ $(status_text) == "Z:\\"*" — 5,179 bytes" ]] || fail "status bar after Open: '$(status_text)'"
say "ok: status bar after Open: $(status_text)"

say "== Ctrl+T: choose the target folder in the folder browser"
# The program selects its current directory, the target folder, in the tree.
# Wine's tree now and then stops short of it (at the drive); a person would see
# that, cancel and open the browser again, and so does this test, twice at most.
tree_at_target() {
  inspect '#32770' "Select Target Folder" || return 1
  local tree
  tree=$(child_with class SysTreeView32) && [[ $(kv child.$tree.selected) == "$(basename "$TARGET_DIR")" ]]
}
choose_target_by_keyboard() {
  local attempt tree
  for attempt in 1 2 3; do
    xdotool key ctrl+t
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
}
choose_target_by_keyboard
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

say "== pick the alignment 64 by typing its first digit into the list"
main_window
expect_focus 699 "before picking the alignment"
xdotool key 6
alignment_is_64() { main_window && [[ $(kv child.$(child_with id 699).cursel) == 6 ]]; }
poll 10 "the alignment 64 to be chosen" alignment_is_64 || true
expect "alignment selected" "$(kv child.$(child_with id 699).cursel)" 6
expect "alignment shown" "$(text_of_id 699)" 64

say "== Tab and Shift+Tab move through the form; only the field typed in shows a selection"
# sel_of ID: the selection of that field, "start,end".
sel_of() { of_id sel "$1"; }
xdotool key Tab
expect_focus 702 "after Tab"
xdotool key Tab
expect_focus 700 "after a second Tab"
expect "module name selected whole on entering" "$(sel_of 700)" "0,${#MODULE}"
xdotool key Tab
expect_focus 701 "after a third Tab"
label_length=${#MODULE}; label_length=$((label_length - 4))
expect "label selected whole on entering" "$(sel_of 701)" "0,$label_length"
IFS=, read -r s e <<<"$(sel_of 700)"
[[ $s == "$e" ]] || fail "the module name still shows a selection ($s,$e) after the focus left it"
say "ok: the module name gave up its selection when the focus left"
xdotool key Tab
expect_focus 703 "after a fourth Tab"
IFS=, read -r s e <<<"$(sel_of 701)"
[[ $s == "$e" ]] || fail "the label still shows a selection ($s,$e) after the focus left it"
xdotool key Tab
expect_focus 699 "after a fifth Tab"
xdotool key shift+Tab shift+Tab
expect_focus 701 "after Shift+Tab twice"
expect_text 700 "$MODULE" 1 "module name after the Tabs"
expect_text 701 my_pic_old_bmp 1 "label name after the Tabs"
expect "alignment after the Tabs" "$(kv child.$(child_with id 699).cursel)" 6

say "== Escape in each field, and after F10 and Alt, leaves the window and the text"
xdotool key Escape
expect_window_kept "Escape in the label" my_pic_old_bmp
xdotool key shift+Tab
expect_focus 700 "after Shift+Tab"
xdotool key Escape
expect_window_kept "Escape in the module name" my_pic_old_bmp
xdotool key F10
focus_on_bar() { main_window && [[ $(kv focus) == "$(child_with class ToolbarWindow32)" ]]; }
poll 10 "F10 to take the keyboard to the tool bar" focus_on_bar || fail "F10 did not reach the tool bar"
xdotool key Escape
expect_focus 700 "after F10, Escape"
xdotool key Escape
expect_window_kept "F10, Escape, Escape in the module name" my_pic_old_bmp
xdotool key Tab
expect_focus 701 "after Tab"
xdotool key alt
poll 10 "Alt to take the keyboard to the tool bar" focus_on_bar || fail "Alt did not reach the tool bar"
xdotool key Escape Escape
expect_window_kept "Alt, Escape, Escape in the label" my_pic_old_bmp
expect_focus 701 "after Alt, Escape, Escape"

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
expect_text 508 "" 1 "fifth result line"
for f in "$MODULE" "$INCLUDE"; do
  [[ -f $TARGET_DIR/$f ]] || fail "$f is not in the target folder; it has: $(ls "$TARGET_DIR")"
  [[ ! -e $SOURCE_DIR/$f ]] || fail "$f was written into the source's folder"
done
expect "files in the target folder" "$(ls "$TARGET_DIR" | paste -sd' ')" "$INCLUDE $MODULE"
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

say "== F1: the About box; Enter closes it"
xdotool key F1
wait_window '#32770' " About" "the About box"
screenshot about-box "$WINDOW_XID"
xdotool key Return
wait_closed '#32770' " About" "the About box"
# The window active again: the focus is back on the field it left.
main_window
expect_focus 701 "after the About box closed"
screenshot main-window-after-assembly "$MAIN_XID"

say "== F10, End, Enter: the tool bar's exit button from the keyboard"
xdotool key F10
poll 10 "F10 to take the keyboard to the tool bar" focus_on_bar || fail "F10 did not reach the tool bar"
xdotool key End Return
expect_exit "F10, End and Enter"

say "== a second start, in another folder: the choices of the first are kept"
start_program "$PROGRAM" "$WORK"
wait_window kobi_Class "$CAPTION" "the main window"
expect_text 501 "$(windows_path "$TARGET_DIR")" 2 "kept target folder line"
expect "kept alignment" "$(text_of_id 699)" 64
expect "kept target" "$(text_of_id 702)" "i386 Windows + MASM"
xdotool key --clearmodifiers alt+F4
expect_exit "Alt+F4"

say "== a third start with damaged kept values: each falls back, the sound ones stay"
wine reg add 'HKCU\Software\Quillbyte' /v Alignment /t REG_SZ /d 64 /f </dev/null >/dev/null 2>&1
wine reg add 'HKCU\Software\Quillbyte' /v TargetFolder /t REG_SZ /d 'Z:\no\such\folder' /f </dev/null >/dev/null 2>&1
wine reg add 'HKCU\Software\Quillbyte' /v Target /t REG_DWORD /d 1 /f </dev/null >/dev/null 2>&1
wine reg add 'HKCU\Software\Quillbyte' /v CHeader /t REG_DWORD /d 1 /f </dev/null >/dev/null 2>&1
start_program "$PROGRAM" "$WORK"
wait_window kobi_Class "$CAPTION" "the main window"
expect "alignment after a damaged value" "$(text_of_id 699)" 4
expect "target after a damaged value" "$(text_of_id 702)" "i386 Windows + MASM"
expect_text 501 "No Target Set" 2 "target folder line after a folder that is gone"
expect "sound header choice kept" "$(of_id checked 703)" 1

say "== a folder dropped while no target folder is chosen: nothing is written, the status bar says why"
EARLY_DIR="$WORK/drop/early assets"
mkdir -p "$EARLY_DIR/sub"
printf 'early\n' >"$EARLY_DIR/sub/a.txt"
before=$(ls -R "$WORK")
IFS=, read -r cx cy <<<"$(kv clientorigin)"
IFS=, read -r cw ch <<<"$(kv client)"
"$DROP" $((cx + cw / 2)) $((cy + ch / 2)) "$EARLY_DIR" || fail "the drop was not accepted"
want=" — not bundled: choose a target folder first (Ctrl+T)"
poll 10 "the status bar to ask for a target folder" status_ends "$want" || true
[[ $(status_text) == "Z:\\"*"$want" ]] || fail "status bar after a folder dropped without a target folder: '$(status_text)'"
say "ok: status bar: $(status_text)"
bar=$(child_with class ToolbarWindow32) || fail "no tool bar"
expect "target folder button after the folder drop" "$(kv child.$bar.command.51.enabled)" 1
expect "assemble button after the folder drop" "$(kv child.$bar.command.52.enabled)" 0
expect "files after the folder drop" "$(ls -R "$WORK")" "$before"
xdotool key --clearmodifiers alt+F4
expect_exit "Alt+F4"
say "PASS"
