#!/usr/bin/env bash
# The window and the About box at every display scale the system offers, from
# 96 to 192 dpi (96 in the session's prefix, the others in a Wine prefix of its
# own set to each DPI through LogPixels): at each one the window tests measure,
# in the program's own process, that every text fits its control, nothing
# overlaps and the tool bar's pictures fill their buttons (ui_dpi_tests); from
# outside, the window, every control of the form, the band and the tool bar's
# buttons are laid out in proportion to the DPI, and the About box is as wide
# as its banner. Screenshots of each are kept
# (main-window-120dpi.png, about-box-120dpi.png, ...).
#
#   high_dpi.sh --program Quillbyte.exe --inspect qb_inspect.exe --shots DIR
#               --dpi-tests ui_dpi_tests.exe
set -u
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

begin_test high-dpi "$@"
[[ -n ${DPI_TESTS:-} && -f $DPI_TESTS ]] || fail "no window tests to measure with (--dpi-tests)"
DPI_TESTS=$(realpath "$DPI_TESTS")

DPIS=(96 120 144 168 192)
WORK=$(mktemp -d)
MAIN_PREFIX=$WINEPREFIX
DPI_PREFIX=${WINEPREFIX%/}-dpi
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
  ((d <= 3)) || fail "$1: have $2, want $3 (the size at 96 dpi, scaled for $DPI dpi)"
}
# scaled N: a length at 96 dpi for $DPI.
scaled() { echo $(($1 * DPI / 96)); }

# measure DPI: the window tests that measure texts, pictures and places, run
# at that DPI; their report is kept beside the screenshots.
measured_ok=1
measure() {
  local report="$QB_SHOTS/measured-${1}dpi.txt"
  mkdir -p "$QB_SHOTS"
  if (cd "$WORK" && QUILLBYTE_DPI=$1 wine "$DPI_TESTS" --gtest_color=no </dev/null >"$report" 2>&1); then
    say "ok: at $1 dpi every text fits, nothing overlaps, the pictures fill their buttons"
  else
    grep -E '^\[  FAILED|Failure|Expected|Which is|  Actual|have|wraps|cut|overlaps|Trace|dpi_steps_test' "$report" | head -60 >&2
    say "FAILED at $1 dpi: the whole report is $report" >&2
    measured_ok=
  fi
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
  park_mouse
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

# use_dpi DPI: the DPI prefix set to DPI, its server started afresh (Wine
# reads the DPI when its server starts).
use_dpi() {
  inspector_stop
  export WINEPREFIX=$DPI_PREFIX
  if [[ ! -f $WINEPREFIX/system.reg ]]; then
    say "creating the prefix $WINEPREFIX (once; this takes a while)"
    WINEDLLOVERRIDES="mscoree,mshtml=d" wineboot -i </dev/null >/dev/null 2>&1
    wineserver -w
    [[ -f $WINEPREFIX/system.reg ]] || fail "wineboot failed for $WINEPREFIX"
  fi
  dpi_server=1
  wineserver -p </dev/null >/dev/null 2>&1
  wine cmd /c exit </dev/null >/dev/null 2>&1
  for key in 'HKCU\Control Panel\Desktop' \
    'HKLM\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts'; do
    wine reg add "$key" /v LogPixels /t REG_DWORD /d "$1" /f </dev/null >/dev/null 2>&1 ||
      fail "could not set LogPixels under $key"
  done
  wineserver -k >/dev/null 2>&1
  wineserver -w >/dev/null 2>&1
  wineserver -p </dev/null >/dev/null 2>&1
  wine cmd /c exit </dev/null >/dev/null 2>&1
}

for DPI in "${DPIS[@]}"; do
  if ((DPI == 96)); then
    say "== at 96 dpi"
    export WINEPREFIX=$MAIN_PREFIX
  else
    say "== at $DPI dpi, in the prefix $DPI_PREFIX"
    use_dpi "$DPI"
  fi
  look "$DPI"
  measure "$DPI"
done
export WINEPREFIX=$MAIN_PREFIX
[[ -n $measured_ok ]] || fail "texts, places or pictures do not fit at some DPI (reports above)"

for DPI in "${DPIS[@]:1}"; do
  say "== the main window at $DPI dpi against 96 dpi"
  var=MAIN_$DPI
  INSPECT=${!var}
  IFS=, read -r w h <<<"$(INSPECT=$MAIN_96 kv size)"
  IFS=, read -r w2 h2 <<<"$(kv size)"
  near "window width" "$w2" "$(scaled "$w")"
  near "window height" "$h2" "$(scaled "$h")"
  say "ok: the window is ${w}x${h} at 96 dpi and ${w2}x${h2} at $DPI dpi"
  # Every child, in the same order at both DPIs: the band, the tool bar, the
  # status bar and the form; the form's controls and the band by their client
  # rectangles, the status bar by its width.
  count=$(kv children)
  expect "children at $DPI dpi" "$count" "$(INSPECT=$MAIN_96 kv children)"
  for ((i = 0; i < count; i++)); do
    cls=$(kv child.$i.class)
    expect "child $i at both DPIs" "$cls" "$(INSPECT=$MAIN_96 kv child.$i.class)"
    IFS=, read -r x y cw ch <<<"$(INSPECT=$MAIN_96 kv child.$i.rect)"
    IFS=, read -r x2 y2 cw2 ch2 <<<"$(kv child.$i.rect)"
    case $cls in
      ReBarWindow32) near "band height" "$ch2" "$(scaled "$ch")" ;;
      ToolbarWindow32) ;;
      # The frame keeps its width at every DPI: the bar spans the client area.
      msctls_statusbar32) near "status bar width" "$cw2" "$(kv client | cut -d, -f1)" ;;
      ComboBox)  # a closed list is as high as its text
        near "$cls $i left" "$x2" "$(scaled "$x")"; near "$cls $i top" "$y2" "$(scaled "$y")"
        near "$cls $i width" "$cw2" "$(scaled "$cw")" ;;
      *)
        near "$cls $i ('$(kv child.$i.text)') left" "$x2" "$(scaled "$x")"
        near "$cls $i top" "$y2" "$(scaled "$y")"
        near "$cls $i width" "$cw2" "$(scaled "$cw")"
        near "$cls $i height" "$ch2" "$(scaled "$ch")" ;;
    esac
  done
  bar=$(child_with class ToolbarWindow32) || fail "no tool bar"
  for b in 0 4; do
    IFS=, read -r _ _ bw bh <<<"$(INSPECT=$MAIN_96 kv child.$bar.button.$b.screen)"
    IFS=, read -r _ _ bw2 bh2 <<<"$(kv child.$bar.button.$b.screen)"
    near "tool bar button $b width" "$bw2" "$(scaled "$bw")"
    near "tool bar button $b height" "$bh2" "$(scaled "$bh")"
  done
  say "ok: the form, the band and the tool bar are laid out in proportion at $DPI dpi"
done

say "== the About box"
# Its banner spans it at every DPI; that its texts fit and its controls lie
# apart, the window tests measured at each DPI.
for DPI in "${DPIS[@]}"; do
  var=ABOUT_$DPI
  INSPECT=${!var}
  IFS=, read -r cw ch <<<"$(kv client)"
  banner=$(child_with id 999) || fail "no banner at $DPI dpi"
  IFS=, read -r bx by bw bh <<<"$(kv child.$banner.rect)"
  expect "banner place at $DPI dpi" "$bx,$by" 0,0
  expect "banner size at $DPI dpi" "$bw,$bh" "$(scaled 600),$(scaled 48)"
  expect "About box width at $DPI dpi (its banner's)" "$cw" "$bw"
  say "ok: at $DPI dpi the banner is ${bw}x$bh over a box ${cw}x$ch"
done
say "PASS"
