#!/usr/bin/env bash
# Mouse clicks on the tool bar reach the window procedure as commands: each
# enabled button gives exactly one WM_COMMAND with its id, a disabled one none.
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

# The commands received so far, one per line, joined by blanks.
received() { tr -d '\r' <"$LOG" | paste -sd' ' -; }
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

say "== button 54 ends the program"
INSPECT=$MAIN
toolbar_click 54
expect_exit "a click on button 54"
expect "commands received in all" "$(received)" "50 53 54"
say "PASS"
