#!/usr/bin/env bash
# The main window as it comes up under Wine: class, caption, place and size on
# several screen sizes, frame styles, the command bar and status bar; and that
# the close box and Alt+F4 end the program with exit code 0. Before that, the
# program's manifest: the machine the program is built for, long paths and the
# systems it is written for; the running window shows that it was taken (the
# common controls come from the side-by-side folder of that machine).
#
#   main_window.sh --program Quillbyte.exe --inspect qb_inspect.exe --shots DIR
set -u
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

begin_test main-window "$@"

WORK=$(mktemp -d)
# A Wine virtual desktop changes the screen size that the prefix's server
# reports to every later program; only a new server forgets it.
desktops_used=
restart_wine_server() {
  say "restarting the Wine server to forget the virtual desktops' screen sizes"
  inspector_stop
  wineserver -k >/dev/null 2>&1
  wineserver -w >/dev/null 2>&1
  wineserver -p </dev/null >/dev/null 2>&1
  wine cmd /c exit </dev/null >/dev/null 2>&1
}
trap 'stop_program; [[ -z $desktops_used ]] || restart_wine_server; rm -rf "$WORK"' EXIT
CAPTION="Assemble File As Object Module"

# has_bits WHAT VALUE MASK WANT: (VALUE & MASK) == WANT
has_bits() {
  expect "$1" "$(printf '0x%08X' $(($2 & $3)))" "$(printf '0x%08X' $4)"
}

say "== the manifest"
# The machine field of the program's PE header, and the manifest's name for it.
pe_offset=$(od -An -tu4 -j60 -N4 "$PROGRAM" | tr -d ' ')
machine=$(od -An -tx2 -j$((pe_offset + 4)) -N2 "$PROGRAM" | tr -d ' ')
case $machine in
  014c) arch=x86 ;;
  8664) arch=amd64 ;;
  aa64) arch=arm64 ;;
  *) fail "$PROGRAM has the unknown machine 0x$machine" ;;
esac
say "the program is built for $arch"
wine "$QB_INSPECT" manifest "$(windows_path "$PROGRAM")" >"$WORK/manifest.xml" </dev/null 2>"$WORK/manifest.err" ||
  fail "no manifest in the program: $(cat "$WORK/manifest.err")"
INSPECT=$(python3 -c '
import sys, xml.etree.ElementTree as tree
asm = "{urn:schemas-microsoft-com:asm.v1}"
v3 = "{urn:schemas-microsoft-com:asm.v3}"
settings = "{http://schemas.microsoft.com/SMI/2016/WindowsSettings}"
compat = "{urn:schemas-microsoft-com:compatibility.v1}"
root = tree.parse(sys.argv[1]).getroot()
identity = root.find(asm + "assemblyIdentity")
print("identity.arch=" + ("<none>" if identity is None else identity.get("processorArchitecture", "<none>")))
controls = [a for a in root.iter(asm + "assemblyIdentity") if a.get("name") == "Microsoft.Windows.Common-Controls"]
print("controls.arch=" + ("|".join(a.get("processorArchitecture", "<none>") for a in controls) or "<none>"))
paths = root.findall(v3 + "application/" + v3 + "windowsSettings/" + settings + "longPathAware")
print("longPathAware=" + ("|".join((n.text or "").strip() for n in paths) or "<none>"))
for node in root.findall(compat + "compatibility/" + compat + "application/" + compat + "supportedOS"):
    print("supportedOS." + node.get("Id", "").lower() + "=1")
' "$WORK/manifest.xml" 2>&1) || fail "the manifest does not read as XML: $INSPECT"
# what it declares | key | value (ARCH: the program's machine)
while read -r what key want; do
  expect "manifest: $what" "$(kv "$key")" "${want/ARCH/$arch}"
done <<'TABLE'
program's-machine identity.arch ARCH
common-controls'-machine controls.arch ARCH
long-paths longPathAware true
Windows-7 supportedOS.{35138b9a-5d96-4fbd-8e2d-a2440225f93a} 1
Windows-8 supportedOS.{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38} 1
Windows-8.1 supportedOS.{1f676c76-80e1-4239-95bb-83d0f6d0da78} 1
Windows-10-and-11 supportedOS.{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a} 1
TABLE
INSPECT=

say "== the window on the 1024x768 screen"
start_program "$PROGRAM" "$WORK"
wait_window kobi_Class "$CAPTION" "the main window"
say "$INSPECT" | grep -v '^child' | sed 's/^/  /'
expect "class" "$(kv class)" kobi_Class
expect "caption" "$(kv text)" "$CAPTION"
# Only with the manifest taken do the common controls come from the side-by-side
# folder, and only from that of the program's own machine.
comctl32=$(kv comctl32)
side_by_side="\\winsxs\\${arch}_microsoft.windows.common-controls_"
shopt -s nocasematch
[[ $comctl32 == *"$side_by_side"* ]] ||
  fail "the common controls were loaded from '$comctl32', not from the side-by-side folder for $arch"
shopt -u nocasematch
say "ok: common controls from $comctl32"
expect "screen size seen by Wine" "$(kv screen)" 1024,768
expect "outer size" "$(kv size)" 400,330
expect "position" "$(kv pos)" 312,219
style=$(kv style)
# WS_OVERLAPPED gains WS_CAPTION (0x00C00000) by itself; WS_SYSMENU (0x00080000)
# is asked for; no sizing border (0x00040000), minimise (0x00020000) or
# maximise (0x00010000) box, and neither a pop-up nor a child (0xC0000000).
has_bits "frame style bits" "$style" 0xC0CF0000 0x00C80000
has_bits "extended style WS_EX_ACCEPTFILES" "$(kv exstyle)" 0x00000010 0x00000010
IFS=, read -r client_w client_h <<<"$(kv client)"

band=$(child_with class ReBarWindow32) || fail "no band control among the children"
expect "band parent" "$(kv child.$band.parent)" top
expect "band rectangle (client coordinates)" "$(kv child.$band.rect)" 0,0,1024,44
# The band and tool bar add CCS_TOP (1) themselves when no edge is asked for.
has_bits "band style" "$(kv child.$band.style)" 0xFFFFFFFE 0x56000248
expect "band count" "$(kv child.$band.bands)" 1

bar=$(child_with class ToolbarWindow32) || fail "no tool bar among the children"
expect "tool bar parent" "$(kv child.$bar.parent)" "$band"
# TBSTYLE_TOOLTIPS (0x100): the buttons' tool tips come from the tool bar itself.
has_bits "tool bar style" "$(kv child.$bar.style)" 0xFFFFFFFE 0x50008940
expect "tool bar button count" "$(kv child.$bar.buttons)" 5
want_enabled=(1 0 0 1 1)
for i in 0 1 2 3 4; do
  id=$((50 + i))
  expect "button $i command id" "$(kv child.$bar.button.$i.id)" "$id"
  expect "button $i picture" "$(kv child.$bar.button.$i.bitmap)" "$i"
  expect "button $i text" "$(kv child.$bar.button.$i.string)" 0
  expect "button $i style" "$(kv child.$bar.button.$i.style)" 0x00000000
  expect "button $i enabled" "$(kv child.$bar.button.$i.enabled)" "${want_enabled[i]}"
  expect "command $id index" "$(kv child.$bar.command.$id.index)" "$i"
  expect "command $id enabled" "$(kv child.$bar.command.$id.enabled)" "${want_enabled[i]}"
done

status=$(child_with class msctls_statusbar32) || fail "no status bar among the children"
expect "status bar parent" "$(kv child.$status.parent)" top
expect "status bar id" "$(kv child.$status.id)" 200
IFS=, read -r sx sy sw sh <<<"$(kv child.$status.rect)"
expect "status bar left edge" "$sx" 0
expect "status bar width" "$sw" "$client_w"
expect "status bar bottom edge" "$((sy + sh))" "$client_h"
((sh > 0 && sh < 60)) || fail "status bar height $sh is not a bar's"
expect "status bar text" "$(kv child.$status.text)" ""
expect "status bar parts" "$(kv child.$status.parts)" 1
expect "status bar part 0 text length" "$(kv child.$status.part.0.textlength)" 0
expect "status bar part right edges" "$(kv child.$status.rightedges)" -1
has_bits "status bar size grip (SBARS_SIZEGRIP)" "$(kv child.$status.style)" 0x00000100 0

# Typing goes somewhere from the start: the focus is on the alignment list.
expect "control with the focus at start-up" "$(kv focus.id)" 699

xid=$(kv xid)
poll 30 "the window to be shown by the window manager" xprop -id "$xid" _NET_FRAME_EXTENTS >/dev/null 2>&1 || true
screenshot main-window "$xid"

say "== closing by the close box"
# Openbox draws the close box at the right end of the title bar.
IFS=x+ read -r fw fh fx fy <<<"$(frame_geometry "$xid")"
extents=$(xprop -id "$xid" _NET_FRAME_EXTENTS | sed -n 's/.*= *//p' | tr -d ' ')
IFS=, read -r left right top bottom <<<"$extents"
((top > 5)) || fail "the window has no title bar (frame extents $extents)"
click $((fx + fw - right - top / 2 - 1)) $((fy + top / 2))
expect_exit "a click on the close box"

say "== closing by Alt+F4"
start_program "$PROGRAM" "$WORK"
wait_window kobi_Class "$CAPTION" "the main window"
xdotool key --clearmodifiers alt+F4
expect_exit "Alt+F4"

# Other screen sizes, each a Wine virtual desktop of that size: the window is
# centred by the halved differences, rounded down, negative on a small screen
# (an odd negative difference shows rounding down rather than towards zero).
# A screen smaller than the window also limits its size (the platform's
# largest tracking size), so the size is checked only where the window fits.
while read -r screen want_pos want_size; do
  say "== the window on a ${screen} screen"
  desktop=qb$screen
  desktops_used=1
  (cd "$WORK" && exec wine explorer "/desktop=$desktop,$screen" "$PROGRAM" </dev/null >/dev/null 2>&1) &
  desktop_pid=$!
  in_desktop() {
    INSPECT=$(wine "$QB_INSPECT" --desktop "$desktop" dump kobi_Class "$CAPTION" </dev/null 2>/dev/null)
    [[ $(kv found) == 1 ]]
  }
  poll 30 "the main window on desktop $desktop" in_desktop || fail "no visible kobi_Class window on $desktop"
  expect "screen size seen on $desktop" "$(kv screen)" "${screen/x/,}"
  expect "position on a $screen screen" "$(kv pos)" "$want_pos"
  [[ $want_size == - ]] || expect "outer size on a $screen screen" "$(kv size)" "$want_size"
  band=$(child_with class ReBarWindow32) || fail "no band control on $desktop"
  expect "band rectangle on a $screen screen" "$(kv child.$band.rect)" "0,0,${screen%x*},44"
  desktop_xid=$(xdotool search --name "^$desktop - Wine desktop\$" | head -1)
  [[ -n $desktop_xid ]] || fail "no X window for desktop $desktop"
  xdotool windowactivate --sync "$desktop_xid" 2>/dev/null || true
  xdotool key --clearmodifiers alt+F4
  gone() { ! in_desktop; }
  poll 30 "the window on $desktop to close" gone || fail "the window on $desktop did not close on Alt+F4"
  ended() { ! kill -0 "$desktop_pid" 2>/dev/null; }
  poll 30 "desktop $desktop to end" ended || fail "the desktop $desktop stays after its program ended"
  wait "$desktop_pid" 2>/dev/null
done <<'EOF'
1920x1080 760,375 400,330
1023x767 311,218 400,330
320x240 -40,-45 -
319x239 -41,-46 -
EOF
say "PASS"
