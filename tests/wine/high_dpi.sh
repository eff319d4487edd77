#!/usr/bin/env bash
# The window and the About box at 96 dpi and, in a Wine prefix of its own set
# to 144 dpi (LogPixels), laid out half as large again: the window, every
# control of the form, the band and the tool bar's buttons, the About box and
# its banner, which fills the box's width at both. Screenshots of both are
# kept.
#
#   high_dpi.sh --program Quillbyte.exe --inspect qb_inspect.exe --shots DIR
set -u
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

begin_test high-dpi "$@"

WORK=$(mktemp -d)
MAIN_PREFIX=$WINEPREFIX
DPI_PREFIX=${WINEPREFIX%/}-144dpi
dpi_server=
cleanup() {
  stop_program
  if [[ -n $dpi_server ]]; then
    WINEPREFIX=$DPI_PREFIX wineserver -k >/dev/null 2>&1
    WINEPREFIX=$DPI_PREFIX wineserver -w >/dev/null 2>&1
  fi
  rm -rf "$WORK"
}
trap cleanup EXIT
CAPTION="Assemble File As Object Module"

# near WHAT HAVE WANT: two whole numbers at most 3 apart.
near() {
  local d=$(($2 - $3))
  ((d < 0)) && d=$((-d))
  ((d <= 3)) || fail "$1: have $2, want $3 (1.5 times the size at 96 dpi)"
}

# look DPI: the main window and the About box of a fresh start, as dumps and
# screenshots; sets MAIN_<DPI> and ABOUT_<DPI>.
look() {
  wine reg delete 'HKCU\Software\Quillbyte' /f </dev/null >/dev/null 2>&1 || true
  start_program "$PROGRAM" "$WORK"
  wait_window kobi_Class "$CAPTION" "the main window at $1 dpi"
  MAIN_XID=$WINDOW_XID
  printf -v "MAIN_$1" '%s' "$INSPECT"
  poll 30 "the window manager's frame" xprop -id "$MAIN_XID" _NET_FRAME_EXTENTS >/dev/null 2>&1 || true
  screenshot "main-window-${1}dpi" "$MAIN_XID"
  xdotool key F1
  wait_window '#32770' " About" "the About box at $1 dpi"
  sleep 0.5
  printf -v "ABOUT_$1" '%s' "$INSPECT"
  screenshot "about-box-${1}dpi" "$WINDOW_XID"
  click_child_id 1 Button
  wait_closed '#32770' " About" "the About box at $1 dpi"
  xdotool key --clearmodifiers alt+F4
  expect_exit "Alt+F4 at $1 dpi"
}

say "== at 96 dpi"
look 96

say "== at 144 dpi, in the prefix $DPI_PREFIX"
export WINEPREFIX=$DPI_PREFIX
if [[ ! -f $WINEPREFIX/system.reg ]]; then
  say "creating the prefix (once; this takes a while)"
  WINEDLLOVERRIDES="mscoree,mshtml=d" wineboot -i </dev/null >/dev/null 2>&1
  wineserver -w
  [[ -f $WINEPREFIX/system.reg ]] || fail "wineboot failed for $WINEPREFIX"
fi
dpi_server=1
wineserver -p </dev/null >/dev/null 2>&1
wine cmd /c exit </dev/null >/dev/null 2>&1
for key in 'HKCU\Control Panel\Desktop' \
  'HKLM\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts'; do
  wine reg add "$key" /v LogPixels /t REG_DWORD /d 144 /f </dev/null >/dev/null 2>&1 ||
    fail "could not set LogPixels under $key"
done
# Wine reads the DPI when its server starts.
wineserver -k >/dev/null 2>&1
wineserver -w >/dev/null 2>&1
wineserver -p </dev/null >/dev/null 2>&1
wine cmd /c exit </dev/null >/dev/null 2>&1
look 144
export WINEPREFIX=$MAIN_PREFIX

say "== the main window"
INSPECT=$MAIN_144
IFS=, read -r w h <<<"$(INSPECT=$MAIN_96 kv size)"
IFS=, read -r w2 h2 <<<"$(kv size)"
near "window width" "$w2" $((w * 3 / 2))
near "window height" "$h2" $((h * 3 / 2))
say "ok: the window is ${w}x${h} at 96 dpi and ${w2}x${h2} at 144 dpi"
# Every child, in the same order at both DPIs: the band, the tool bar, the
# status bar and the form; the form's controls and the band by their client
# rectangles, the status bar by its width.
count=$(kv children)
expect "children at 144 dpi" "$count" "$(INSPECT=$MAIN_96 kv children)"
for ((i = 0; i < count; i++)); do
  cls=$(kv child.$i.class)
  expect "child $i at both DPIs" "$cls" "$(INSPECT=$MAIN_96 kv child.$i.class)"
  IFS=, read -r x y cw ch <<<"$(INSPECT=$MAIN_96 kv child.$i.rect)"
  IFS=, read -r x2 y2 cw2 ch2 <<<"$(kv child.$i.rect)"
  case $cls in
    ReBarWindow32) near "band height" "$ch2" $((ch * 3 / 2)) ;;
    ToolbarWindow32) ;;
    msctls_statusbar32) near "status bar width" "$cw2" $((cw * 3 / 2)) ;;
    ComboBox)  # a closed list is as high as its text
      near "$cls $i left" "$x2" $((x * 3 / 2)); near "$cls $i top" "$y2" $((y * 3 / 2))
      near "$cls $i width" "$cw2" $((cw * 3 / 2)) ;;
    *)
      near "$cls $i ('$(kv child.$i.text)') left" "$x2" $((x * 3 / 2))
      near "$cls $i top" "$y2" $((y * 3 / 2))
      near "$cls $i width" "$cw2" $((cw * 3 / 2))
      near "$cls $i height" "$ch2" $((ch * 3 / 2)) ;;
  esac
done
bar=$(child_with class ToolbarWindow32) || fail "no tool bar"
for b in 0 4; do
  IFS=, read -r _ _ bw bh <<<"$(INSPECT=$MAIN_96 kv child.$bar.button.$b.screen)"
  IFS=, read -r _ _ bw2 bh2 <<<"$(kv child.$bar.button.$b.screen)"
  near "tool bar button $b width" "$bw2" $((bw * 3 / 2))
  near "tool bar button $b height" "$bh2" $((bh * 3 / 2))
done
say "ok: the form, the band and the tool bar are laid out 1.5 times as large"

say "== the About box"
for dpi in 96 144; do
  var=ABOUT_$dpi
  INSPECT=${!var}
  IFS=, read -r cw ch <<<"$(kv client)"
  banner=$(child_with id 999) || fail "no banner at $dpi dpi"
  IFS=, read -r bx by bw bh <<<"$(kv child.$banner.rect)"
  expect "banner place at $dpi dpi" "$bx,$by" 0,0
  ((bw >= cw)) || fail "the banner ($bw pixels) does not fill the About box ($cw pixels) at $dpi dpi"
  expect "banner height at $dpi dpi" "$bh" $((48 * dpi / 96))
  say "ok: at $dpi dpi the banner is ${bw}x$bh over a box ${cw} pixels wide"
done
IFS=, read -r w h <<<"$(INSPECT=$ABOUT_96 kv size)"
IFS=, read -r w2 h2 <<<"$(INSPECT=$ABOUT_144 kv size)"
near "About box width" "$w2" $((w * 3 / 2))
near "About box height" "$h2" $((h * 3 / 2))
for id in 997 1; do
  INSPECT=$ABOUT_96
  n=$(child_with id $id)
  IFS=, read -r x y cw ch <<<"$(kv child.$n.rect)"
  INSPECT=$ABOUT_144
  n=$(child_with id $id)
  IFS=, read -r x2 y2 cw2 ch2 <<<"$(kv child.$n.rect)"
  near "About control $id left" "$x2" $((x * 3 / 2))
  near "About control $id top" "$y2" $((y * 3 / 2))
  near "About control $id width" "$cw2" $((cw * 3 / 2))
  near "About control $id height" "$ch2" $((ch * 3 / 2))
done
say "ok: the About box is ${w}x${h} at 96 dpi and ${w2}x${h2} at 144 dpi"
say "PASS"
