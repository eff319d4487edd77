#!/usr/bin/env bash
# Mouse clicks on the shipped program's tool bar and the keys of its commands
# run each command once, and a disabled button or the key of one runs nothing:
# what each command does is seen on screen (its dialog, its box, the program
# ending). Each button shows its tool tip, with its key, when the mouse rests
# on it.
#
#   commands.sh --program Quillbyte.exe --inspect qb_inspect.exe --shots DIR
set -u
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

begin_test button-commands "$@"

WORK=$(mktemp -d)
trap 'stop_program; rm -rf "$WORK"' EXIT
CAPTION="Assemble File As Object Module"
# A first start: nothing kept from other tests.
wine reg delete 'HKCU\Software\Quillbyte' /f </dev/null >/dev/null 2>&1 || true

start_program "$PROGRAM" "$WORK"
wait_window kobi_Class "$CAPTION" "the main window"
MAIN=$INSPECT
MAIN_XID=$WINDOW_XID

# no_dialog_for SECONDS WHAT: no dialog of the program shows up in that time.
no_dialog_for() {
  local end=$((SECONDS + $1))
  while ((SECONDS < end)); do
    if inspect '#32770' '*'; then fail "$2 opened '$(kv text)'"; fi
    sleep 0.3
  done
  INSPECT=$MAIN
  say "ok: $2 opened nothing"
}
# close_and_expect_once CAPTION cancel|ok: the dialog a command opened, closed
# with Escape or OK, does not open a second time: the command ran once.
close_and_expect_once() {
  local caption=$1 how=$2
  if [[ $how == cancel ]]; then xdotool key Escape; else click_child_id 1 Button; fi
  wait_closed '#32770' "$caption" "the dialog '$caption'"
  no_dialog_for 2 "the closing of '$caption'"
}

say "== button 50 opens the file dialog once; cancel it"
toolbar_click 50
wait_window '#32770' 'Open Source File' "the file dialog"
close_and_expect_once 'Open Source File' cancel

say "== buttons 51 and 52 are disabled: clicks on them run nothing"
INSPECT=$MAIN
toolbar_click 51
toolbar_click 52
no_dialog_for 2 "clicks on the disabled buttons 51 and 52"
main_window || fail "the main window is gone"
# An Assemble that ran would have said why it could not, in the status bar.
expect "status bar after clicks on disabled buttons" \
  "$(kv "child.$(child_with class msctls_statusbar32).part.0.text")" ""

say "== button 53 opens the About box once"
INSPECT=$MAIN
toolbar_click 53
wait_window '#32770' ' About' "the About box"
close_and_expect_once ' About' ok

say "== keys: Ctrl+O and F1 run their commands; Ctrl+T and Enter nothing while disabled"
xdotool key ctrl+o
wait_window '#32770' 'Open Source File' "the file dialog"
close_and_expect_once 'Open Source File' cancel
xdotool key ctrl+t
xdotool key Return
no_dialog_for 2 "Ctrl+T and Enter with their buttons disabled"
xdotool key F1
wait_window '#32770' ' About' "the About box"
close_and_expect_once ' About' ok

say "== each button shows its tool tip, with its key, when the mouse rests on it"
INSPECT=$MAIN
bar=$(child_with class ToolbarWindow32) || fail "no tool bar"
# Each look rests at another point near the button's centre.
tip_is() {
  TIP_VISITS=$((${TIP_VISITS:-0} + 1))
  rest_shows_tip $((x + TIP_VISITS % 5 - 2)) "$y" "$1"
}
while IFS=: read -r i tip; do
  IFS=, read -r x y <<<"$(INSPECT=$MAIN kv "child.$bar.button.$i.center")"
  poll 30 "the tool tip '$tip'" tip_is "$tip" || fail "no tool tip '$tip' over button $i (shown: '$(kv text)')"
  say "ok: button $i shows the tool tip '$tip'"
  [[ $i == 1 ]] && screenshot tool-tip-target-folder
done <<'EOF2'
0:Open source file (Ctrl+O)
1:Choose target folder (Ctrl+T)
2:Assemble (Enter)
3:About Quillbyte (F1)
4:Exit (Alt+F4)
EOF2
xdotool mousemove 5 5

say "== button 54 ends the program"
INSPECT=$MAIN
toolbar_click 54
expect_exit "a click on button 54"
say "PASS"
