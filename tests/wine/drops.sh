#!/usr/bin/env bash
# Files and folders dropped on the window from an X drag source, into a target
# folder kept from an earlier start: a folder becomes a bundle that a program
# linked with it reads by path, one that cannot be bundled is refused with the
# reason; the first of several files becomes the source; long status texts
# are readable on the bar, never run past its edge and stand whole in its tool
# tip; names outside the code page are embedded exactly; and an x64 module
# with a C header, chosen from the keyboard, links into an x64 program that
# reads the data under wine64.
#
#   drops.sh --program Quillbyte.exe --inspect qb_inspect.exe --shots DIR
#            --drop qb_xdnd_drop
set -u
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

begin_test drops "$@"
[[ -n $DROP && -x $DROP ]] || fail "no XDnD drop source (--drop '$DROP')"

WORK=$(mktemp -d)
trap 'stop_program; rm -rf "$WORK"' EXIT
CAPTION="Assemble File As Object Module"
# A target folder long enough to be shortened on the target line.
TARGET_DIR="$WORK/a target folder with a rather long name/and one more level below it/target"
mkdir -p "$TARGET_DIR" "$WORK/drop"
# status_right_end_is_clear: nothing is drawn in the three pixel columns
# just inside the status bar's right border: a message that ran past the edge
# would be cut off there and fill them. A fitted one ends a few pixels
# earlier (how many depends on the text), so the strip is no wider.
status_right_end_is_clear() {
  local bar x y w h colours
  bar=$(child_with class msctls_statusbar32) || fail "no status bar"
  IFS=, read -r x y w h <<<"$(kv child.$bar.screen)"
  # The bar's last two columns are its border; the three before them are the strip.
  import -window root -crop "3x$((h - 6))+$((x + w - 5))+$((y + 3))" +repage "$QB_SHOTS/status-right-end.png"
  colours=$(convert "$QB_SHOTS/status-right-end.png" -format '%k' info:)
  expect "colours at the right end of the status bar (nothing drawn there)" "$colours" 1
}
# status_tip_is TEXT: resting the mouse on the status bar shows TEXT in a tool
# tip (line breaks as \r\n, as the inspector prints them).
status_tip_is() {
  local bar x y w h
  bar=$(child_with class msctls_statusbar32) || fail "no status bar"
  IFS=, read -r x y w h <<<"$(kv child.$bar.screen)"
  tip_shows() {
    TIP_VISITS=$((${TIP_VISITS:-0} + 1))
    rest_shows_tip $((x + w / 4 + (17 * TIP_VISITS) % (w / 2))) $((y + h / 2)) "$1"
  }
  poll 30 "the status bar's tool tip" tip_shows "$1" || fail "status bar tool tip: have '$(kv text)', want '$1'"
  say "ok: the status bar's tool tip shows the whole text"
  park_mouse
  main_window
}

say "== a start with a target folder kept from an earlier one"
wine reg delete 'HKCU\Software\Quillbyte' /f </dev/null >/dev/null 2>&1 || true
wine reg add 'HKCU\Software\Quillbyte' /v TargetFolder /t REG_SZ /d "$(windows_path "$TARGET_DIR")" /f \
  </dev/null >/dev/null 2>&1 || fail "could not keep a target folder"
DROP_DIR="$WORK/drop"
start_program "$PROGRAM" "$WORK"
wait_window kobi_Class "$CAPTION" "the main window"
MAIN_XID=$WINDOW_XID
expect_text 501 "$(windows_path "$TARGET_DIR")" 2 "kept target folder line"
focus_on_bar() { main_window && [[ $(kv focus) == "$(child_with class ToolbarWindow32)" ]]; }
drop_at_centre() {
  main_window || fail "the main window is gone"
  local cx cy cw ch
  IFS=, read -r cx cy <<<"$(kv clientorigin)"
  IFS=, read -r cw ch <<<"$(kv client)"
  "$DROP" $((cx + cw / 2)) $((cy + ch / 2)) "$@" || fail "the drop was not accepted"
}

say "== a dropped folder becomes a bundle in the kept target folder, found by path from C"
BUNDLE_DIR="$DROP_DIR/web assets"
mkdir -p "$BUNDLE_DIR/img/deep"
printf '<p>hello</p>\n' >"$BUNDLE_DIR/index.html"
head -c 1500 /dev/urandom >"$BUNDLE_DIR/img/logo.png"
head -c 333 /dev/urandom >"$BUNDLE_DIR/img/deep/データ.txt"
printf 'left out\n' >"$DROP_DIR/left out.txt"
drop_at_centre "$BUNDLE_DIR" "$DROP_DIR/left out.txt"
expect_text 504 "Bundle 'web_assets': 3 files, 1846 bytes" 1 "size line of the bundle"
expect_text 505 "Each file's data written with 4 byte alignment" 1 "alignment line of the bundle"
expect_text 506 "Header file 'web_assets.h' written to disk" 1 "header line of the bundle"
expect_text 507 "Module file 'web_assets.obj' written to disk" 1 "module line of the bundle"
expect_text 508 "" 1 "fifth result line of the bundle"
expect "files in the target folder" "$(ls "$TARGET_DIR" | paste -sd' ')" "web_assets.h web_assets.obj"
want="; 1 more dropped file was left out"
poll 10 "the status bar to report the bundle" status_ends "$want" || true
[[ $(status_text) =~ ^Z:.*\ —\ bundled\ in\ [0-9]+\.[0-9][0-9]\ s"$want"$ ]] ||
  fail "status bar after the bundle: '$(status_text)'"
say "ok: status bar after the bundle: $(status_text)"
expect "module name after the bundle (the form is kept)" "$(text_of_id 700)" ""
screenshot main-window-after-folder-drop "$MAIN_XID"
FIND_DIR="$WORK/find"
mkdir -p "$FIND_DIR"
cat >"$FIND_DIR/find.c" <<'EOF_C'
#include <stdio.h>
#include "web_assets.h"
/* Each path: its index, size and a checksum of its bytes, or "absent". */
static const char *const kPaths[] = {"index.html", "img/logo.png", "img/deep/データ.txt", "img/nothing.png", "logo.png"};
int main(void) {
  for (unsigned i = 0; i < sizeof kPaths / sizeof kPaths[0]; ++i) {
    struct quillbyte_file f = web_assets_find(kPaths[i]);
    unsigned long long sum = 0;
    if (f.data == NULL) { printf("%u absent\n", i); continue; }
    for (size_t j = 0; j < f.size; ++j) sum = (sum * 31 + f.data[j]) % 1000000007ull;
    printf("%u %u %llu\n", i, (unsigned)f.size, sum);
  }
  printf("count %u\n", (unsigned)web_assets_count());
  return 0;
}
EOF_C
i686-w64-mingw32-gcc -O2 -std=c99 -Wall -Werror -I "$TARGET_DIR" -o "$FIND_DIR/find.exe" "$FIND_DIR/find.c" \
  "$TARGET_DIR/web_assets.obj" || fail "the bundle and its header do not build into a program"
have=$(wine "$FIND_DIR/find.exe" </dev/null 2>/dev/null | tr -d '\r')
want=$(python3 -c 'import os, sys
for i, p in enumerate(["index.html", "img/logo.png", "img/deep/データ.txt", "img/nothing.png", "logo.png"]):
  f = os.path.join(sys.argv[1], p)
  if not os.path.exists(f): print(i, "absent"); continue
  d = open(f, "rb").read(); s = 0
  for b in d: s = (s * 31 + b) % 1000000007
  print(i, len(d), s)
print("count 3")' "$BUNDLE_DIR")
expect "what a program finds in the bundle by path" "$have" "$want"

say "== a folder that cannot be bundled: the error box, nothing changed"
# The target folder dropped on the window would get the bundle among its own
# files, which the next drop would bundle too: refused the first time already.
before=$(cd "$TARGET_DIR" && sha1sum * | paste -sd' ')
drop_at_centre "$TARGET_DIR"
wait_window '#32770' "Quillbyte" "the error box"
refusal="the Header file 'target.h' would be written into '$(windows_path "$TARGET_DIR")', a folder the bundle holds, and the next run would bundle it as 'target.h'; write it elsewhere or exclude it; nothing was changed"
want="T${refusal:1}."
child_with text "$want" >/dev/null || fail "the error box does not say \"$want\"; it has: $(grep '\.text=' <<<"$INSPECT")"
say "ok: the error box says $want"
click_child_id 1 Button
wait_closed '#32770' "Quillbyte" "the error box"
expect_text 504 "" 1 "size line after the refused bundle"
[[ $(status_text) == "Not bundled: the Header file 'target.h' would be written into "* ]] ||
  fail "status bar after the refused bundle: '$(status_text)'"
expect "the target folder after the refused bundle" "$(cd "$TARGET_DIR" && sha1sum * | paste -sd' ')" "$before"
rm -f "$TARGET_DIR"/*

say "== dropped files: the first becomes the source, ready to assemble into the kept folder"
DROPPED="$DROP_DIR/dropped file.txt"
printf 'dropped\n' >"$DROPPED"
printf 'second\n' >"$DROP_DIR/second.txt"
drop_at_centre "$DROPPED" "$DROP_DIR/second.txt"
expect_text 700 dropped_file_txt.obj 1 "module name after the drop"
expect_text 701 dropped_file_txt 1 "label name after the drop"
bar=$(child_with class ToolbarWindow32) || fail "no tool bar"
expect "target folder button after the drop" "$(kv child.$bar.command.51.enabled)" 1
expect "assemble button after the drop" "$(kv child.$bar.command.52.enabled)" 1
want=" — 8 bytes; 1 more dropped file was left out"
poll 10 "the status bar to give the size and the note" status_ends "$want" || true
[[ $(status_text) == "Z:\\"*"\\dropped file.txt$want" ]] || fail "status bar after the drop: '$(status_text)'"
say "ok: status bar after the drop: $(status_text)"
screenshot main-window-after-drop "$MAIN_XID"

say "== long status texts: readable on the bar, never past its edge, whole in its tool tip"
LONG_DIR="$WORK/a folder whose name alone is longer than the status bar of the window is wide/and one more"
mkdir -p "$LONG_DIR"
printf 'long\n' >"$LONG_DIR/picture.bin"
printf 'digit\n' >"$LONG_DIR/123 start.txt"
drop_at_centre "$LONG_DIR/picture.bin" "$DROP_DIR/second.txt"
long_end=" — 5 bytes; 1 more dropped file was left out"
poll 10 "the status bar to give the size and the note" status_ends "$long_end" || true
[[ $(status_text) == "Z:\\"*"...\\picture.bin$long_end" ]] ||
  fail "status bar for a long path: '$(status_text)'"
say "ok: status bar for a long path: $(status_text)"
status_right_end_is_clear
screenshot status-long-path "$MAIN_XID"
status_tip_is "$(windows_path "$LONG_DIR/picture.bin")$long_end"
drop_at_centre "$LONG_DIR/123 start.txt"
advice="Label is no MASM name: starts with a digit (see tool tip)"
poll 10 "the status bar to advise on the label" status_ends "$advice" || true
[[ $(status_text) == *"$advice" ]] || fail "status bar for a label MASM refuses: '$(status_text)'"
say "ok: status bar for a label MASM refuses: $(status_text)"
status_right_end_is_clear
screenshot status-label-advice "$MAIN_XID"
status_tip_is "$(windows_path "$LONG_DIR/123 start.txt") — 6 bytes\\r\\nWarning: the label '123_start_txt' starts with a digit: MASM-syntax assemblers will not take the include file. Type a label that starts with a letter or '_', for example '_123_start_txt'. The module itself is written as it stands."

say "== names outside the code page: the very file dropped is embedded"
UNI_DIR="$WORK/unicode"
mkdir -p "$UNI_DIR"
head -c 300 /dev/urandom >"$UNI_DIR/a.bin"
head -c 301 /dev/urandom >"$UNI_DIR/ａ.bin"
head -c 302 /dev/urandom >"$UNI_DIR/データ.bin"
contains() { python3 -c 'import sys; sys.exit(0 if open(sys.argv[2], "rb").read() in open(sys.argv[1], "rb").read() else 1)' "$1" "$2"; }
for name in ａ.bin データ.bin; do
  label="${name%.bin}_bin"
  drop_at_centre "$UNI_DIR/$name"
  expect_text 701 "$label" 1 "label name for $name"
  expect_text 700 "$label.obj" 1 "module name for $name"
  # The label is no name for an assembler, which the status bar says.
  want="Label is no MASM name: '${name:0:1}' (see tool tip)"
  poll 10 "the status bar to advise on $name" status_ends "$want" || true
  [[ $(status_text) == *"$want" ]] || fail "status bar for $name: have '$(status_text)', want '...$want'"
  say "ok: status bar for $name: $(status_text)"
  xdotool key Return
  expect_text 507 "Module file '$label.obj' written to disk" 1 "module line for $name"
  [[ -f "$TARGET_DIR/$label.obj" ]] || fail "no $label.obj in the target folder; it has: $(ls "$TARGET_DIR")"
  contains "$TARGET_DIR/$label.obj" "$UNI_DIR/$name" || fail "$label.obj does not hold the bytes of $name"
  ! contains "$TARGET_DIR/$label.obj" "$UNI_DIR/a.bin" || fail "$label.obj holds the bytes of a.bin"
  say "ok: $label.obj holds the bytes of $name and not those of a.bin"
done
[[ ! -e "$TARGET_DIR/a_bin.obj" ]] || fail "a_bin.obj was written: a look-alike was taken"

say "== x64 Windows with a C header, chosen from the keyboard, links into an x64 program"
X64_SOURCE="$DROP_DIR/x64 data.bin"
head -c 777 /dev/urandom >"$X64_SOURCE"
drop_at_centre "$X64_SOURCE"
expect_text 701 x64_data_bin 1 "label name for the x64 source"
# Tab to the target list, pick x64 by its first letter, Tab to the header box, check it.
tab_to() {
  local n
  for n in 1 2 3 4 5 6; do
    focus_id_is "$1" && return 0
    xdotool key Tab
    sleep 0.3
  done
  expect_focus "$1" "$2"
}
tab_to 702 "on the target list"
xdotool key x
expect_text 702 "x64 Windows + MASM" 1 "target after typing x"
tab_to 703 "on the header box"
xdotool key space
header_checked() { main_window && [[ $(of_id checked 703) == 1 ]]; }
poll 10 "the header box to be checked" header_checked || fail "Space did not check the header box"
xdotool key Return
expect_text 506 "Include file 'x64_data_bin.inc' written to disk" 1 "include line for x64"
expect_text 507 "Header file 'x64_data_bin.h' written to disk" 1 "header line for x64"
expect_text 508 "Module file 'x64_data_bin.obj' written to disk" 1 "module line for x64"
X64_DIR="$WORK/x64"
mkdir -p "$X64_DIR"
cat >"$X64_DIR/show.c" <<'EOF_C'
#include <stdio.h>
#include "x64_data_bin.h"
int main(void) {
  unsigned long long sum = 0;
  for (unsigned i = 0; i < x64_data_bin_size; ++i) sum = (sum * 31 + x64_data_bin[i]) % 1000000007ull;
  printf("%u %llu\n", (unsigned)x64_data_bin_size, sum);
  return 0;
}
EOF_C
x86_64-w64-mingw32-gcc -O2 -I "$TARGET_DIR" -o "$X64_DIR/show.exe" "$X64_DIR/show.c" "$TARGET_DIR/x64_data_bin.obj" ||
  fail "the x64 module and header do not build into a program"
wine64=$(command -v wine64 || echo /usr/lib/wine/wine64)
have=$("$wine64" "$X64_DIR/show.exe" </dev/null 2>/dev/null | tr -d '\r')
want=$(python3 -c 'import sys
d = open(sys.argv[1], "rb").read(); s = 0
for b in d: s = (s * 31 + b) % 1000000007
print(len(d), s)' "$X64_SOURCE")
expect "the x64 program's reading of the embedded data" "$have" "$want"

say "== exit"
toolbar_click 54
expect_exit "a click on the exit button"

say "PASS"
