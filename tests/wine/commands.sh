#!/usr/bin/env bash
# Mouse clicks on the tool bar reach the window procedure as commands: each
# enabled button gives exactly one WM_COMMAND with its id, a disabled one none;
# so do the keys Ctrl+O, F1 and Enter (none while Assemble is disabled). Each
# button shows its tool tip when the mouse rests on it.
# Runs the recorder build, which appends the wParam of every WM_COMMAND it
# receives to the file named by QUILLBYTE_COMMAND_LOG.
#
#   commands.sh --program QuillbyteRecorder.exe --inspect qb_inspect.exe --shots DIR
set -u
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

begin_test button-commands "$@"

WORK=$(mktemp -d)
trap 'stop_program; rm -rf "$WORK"' EXIT
CAPTION="Assemble File As Object Module"
LOG=$WORK/commands.log
: >"$LOG"

# The commands received so far, one per line, joined by blanks. The form's
# list and fields tell the window of their focus and changes through
# WM_COMMAND too (a notification code in the high word): those are left out.
received() {
  tr -d '\r' <"$LOG" | awk '{ id = $1 % 65536 } !($1 >= 65536 && (id == 699 || id == 700 || id == 701))' |
    paste -sd' ' -
}
has_received() { [[ $(received) == "$1" ]]; }
expect_received() {
  poll 30 "the commands '$1'" has_received "$1" || true
  expect "commands received after $2" "$(received)" "$1"
}

start_program "$PROGRAM" "$WORK" "QUILLBYTE_COMMAND_LOG=$(winepath -w "$LOG" 2>/dev/null)"
wait_window kobi_Class "$CAPTION" "the main window"
MAIN=$INSPECT
MAIN_XID=$WINDOW_XID

say "== button 50 opens the file dialog; cancel it"
toolbar_click 50
wait_window '#32770' 'Open Source File' "the file dialog"
expect_received "50" "a click on button 50"
click_child_id 2 Button
wait_closed '#32770' 'Open Source File' "the file dialog"

say "== buttons 51 and 52 are disabled; 53 opens the About box"
INSPECT=$MAIN
toolbar_click 51
toolbar_click 52
toolbar_click 53
wait_window '#32770' ' About' "the About box"
# The disabled buttons were clicked first: had they sent anything, it would
# stand before 53.
expect_received "50 53" "clicks on buttons 51, 52 and 53"
click_child_id 1 Button
wait_closed '#32770' ' About' "the About box"

say "== keys: Ctrl+O and F1 run their commands, Enter nothing while Assemble is disabled"
xdotool key ctrl+o
wait_window '#32770' 'Open Source File' "the file dialog"
expect_received "50 53 50" "Ctrl+O"
xdotool key Escape
wait_closed '#32770' 'Open Source File' "the file dialog"
xdotool key Return
xdotool key F1
wait_window '#32770' ' About' "the About box"
expect_received "50 53 50 53" "Enter and F1"
click_child_id 1 Button
wait_closed '#32770' ' About' "the About box"

say "== each button shows its tool tip when the mouse rests on it"
INSPECT=$MAIN
bar=$(child_with class ToolbarWindow32) || fail "no tool bar"
tip_is() {
  INSPECT=$(wine "$QB_INSPECT" dump tooltips_class32 '*' </dev/null 2>/dev/null)
  [[ $(kv found) == 1 && $(kv text) == "$1" ]]
}
while IFS=: read -r i tip; do
  IFS=, read -r x y <<<"$(INSPECT=$MAIN kv "child.$bar.button.$i.center")"
  # From outside the bar, as a person moves to the button and rests there.
  xdotool mousemove --sync 5 5 2>/dev/null || true
  sleep 0.5
  xdotool mousemove --sync "$x" "$y" 2>/dev/null || xdotool mousemove "$x" "$y"
  poll 15 "the tool tip '$tip'" tip_is "$tip" || fail "no tool tip '$tip' over button $i (shown: '$(kv text)')"
  say "ok: button $i shows the tool tip '$tip'"
  [[ $i == 0 ]] && screenshot tool-tip-open-source
done <<'EOF2'
0:Open source file (Ctrl+O)
1:Choose target folder
2:Assemble (Enter)
3:About Quillbyte (F1)
4:Exit
EOF2
xdotool mousemove 5 5

say "== button 54 ends the program"
INSPECT=$MAIN
toolbar_click 54
expect_exit "a click on button 54"
expect "commands received in all" "$(received)" "50 53 50 53 54"
say "PASS"
