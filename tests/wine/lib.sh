# Shell helpers shared by the window tests and by session.sh: X servers on free
# display numbers, bounded waits, screenshots, the inspector and the programs.
# Sourced, not run.

QB_WINE_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

say() { printf '%s\n' "$*"; }
# The first failure ends the test; it says what it saw and leaves a screenshot.
fail() {
  printf 'FAIL: %s\n' "$*" >&2
  if [[ -n ${INSPECT:-} ]]; then
    printf 'last window seen:\n' >&2
    grep -E '^(class|text|pos|size|foreground)=|\.(class|id|text)=' <<<"$INSPECT" | head -80 | sed 's/^/  /' >&2
  fi
  if [[ -n ${DISPLAY:-} && -n ${QB_SHOTS:-} ]]; then
    local shot="$QB_SHOTS/failure-${QB_TEST_NAME:-test}.png"
    import -display "$DISPLAY" -window root "$shot" 2>/dev/null && say "screenshot: $shot" >&2
  fi
  exit 1
}

# A display number that no X server uses: neither a socket nor a lock file.
free_display() {
  local n=${1:-${QUILLBYTE_FIRST_DISPLAY:-90}}
  while [[ -e /tmp/.X11-unix/X$n || -e /tmp/.X$n-lock ]]; do n=$((n + 1)); done
  echo "$n"
}

# start_xvfb WxHxD: starts Xvfb on a free display; sets XVFB_PID, XVFB_DISPLAY.
# Another server may grab the same number between probe and start: then the
# next number is tried. The display is ours only when its lock names our
# server (the socket answers for whichever server took the number).
start_xvfb() {
  local screen=$1 n tries=0
  n=$(free_display)
  while ((tries < 20)); do
    Xvfb ":$n" -screen 0 "$screen" -nolisten tcp </dev/null >/dev/null 2>&1 &
    XVFB_PID=$!
    local waited=0
    while ((waited < 100)); do
      if ! kill -0 "$XVFB_PID" 2>/dev/null; then break; fi
      if [[ -S /tmp/.X11-unix/X$n && $(tr -d ' \n' < "/tmp/.X$n-lock" 2>/dev/null) == "$XVFB_PID" ]] &&
         DISPLAY=":$n" xdotool getdisplaygeometry >/dev/null 2>&1; then
        XVFB_DISPLAY=":$n"
        return 0
      fi
      sleep 0.1
      waited=$((waited + 1))
    done
    kill "$XVFB_PID" 2>/dev/null
    wait "$XVFB_PID" 2>/dev/null
    n=$(free_display $((n + 1)))
    tries=$((tries + 1))
  done
  echo "could not start Xvfb ($screen)" >&2
  return 1
}

# start_openbox DISPLAY: a window manager with title bars and focus handling but
# no key bindings of its own, so Alt+F4 reaches the program as on Windows.
# Sets OPENBOX_PID.
start_openbox() {
  local log tries
  log=$(mktemp)
  # Tried a few times: on a loaded machine it has been seen to exit at start.
  for tries in 1 2 3; do
    DISPLAY=$1 openbox --config-file "$QB_WINE_DIR/openbox-rc.xml" </dev/null >"$log" 2>&1 &
    OPENBOX_PID=$!
    local waited=0
    while ((waited < 300)); do
      if DISPLAY=$1 xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then
        rm -f "$log"
        return 0
      fi
      kill -0 "$OPENBOX_PID" 2>/dev/null || break
      sleep 0.1
      waited=$((waited + 1))
    done
    kill "$OPENBOX_PID" 2>/dev/null
    wait "$OPENBOX_PID" 2>/dev/null
    echo "openbox did not come up on $1 (try $tries): $(cat "$log")" >&2
  done
  rm -f "$log"
  return 1
}

# poll SECONDS WHAT COMMAND...: runs COMMAND until it succeeds or time is up.
poll() {
  local seconds=$1 what=$2
  shift 2
  say "waiting for $what (up to ${seconds}s)"
  local end=$((SECONDS + seconds))
  while ((SECONDS < end)); do
    if "$@"; then return 0; fi
    sleep 0.2
  done
  "$@"
}

# begin_test NAME ARGS...: takes the window tests' common arguments (--program,
# --inspect, --shots, and --reference, --drop, --dpi-tests where a test uses
# them), checks the
# desktop and makes the program paths absolute: the programs run from other
# folders than this one.
begin_test() {
  QB_TEST_NAME=$1
  shift
  REFERENCE=
  DROP=
  while (($#)); do
    case $1 in
      --program) PROGRAM=$2; shift 2 ;;
      --inspect) QB_INSPECT=$2; shift 2 ;;
      --shots) QB_SHOTS=$2; shift 2 ;;
      --reference) REFERENCE=$2; shift 2 ;;
      --drop) DROP=$2; shift 2 ;;
      --dpi-tests) DPI_TESTS=$2; shift 2 ;;
      *) echo "unknown argument $1" >&2; exit 2 ;;
    esac
  done
  need_session
  PROGRAM=$(realpath "$PROGRAM")
  QB_INSPECT=$(realpath "$QB_INSPECT")
  [[ -f $PROGRAM ]] || fail "no program at $PROGRAM"
}

need_session() {
  [[ -n ${DISPLAY:-} ]] || fail "DISPLAY is not set: run the window tests through tests/wine/session.sh"
  [[ -n ${WINEPREFIX:-} ]] || fail "WINEPREFIX is not set: run the window tests through tests/wine/session.sh"
  xdotool getdisplaygeometry >/dev/null 2>&1 || fail "no X server answers on DISPLAY=$DISPLAY"
}

# inspect CLASS TITLE: dumps the window into INSPECT (key=value lines).
# Succeeds only if the window exists, is visible and answers: a program that
# has not yet reached its message loop counts as hung, and its windows give no
# texts.
# One inspector process answers all the looks of a test (qb_inspect serve):
# starting a Windows program costs far more than a look, above all where
# 32-bit Wine runs under an emulator. It starts at the first look, and again
# when it has ended (a restarted Wine server) or the test changed WINEPREFIX.
inspect() {
  local attempt line answer=
  for attempt in 1 2; do
    if [[ -z ${QB_INSPECTOR_PID:-} ]] || ! kill -0 "$QB_INSPECTOR_PID" 2>/dev/null ||
       [[ ${WINEPREFIX:-} != "${QB_INSPECTOR_PREFIX:-}" ]]; then
      inspector_stop
      coproc QB_INSPECTOR { exec wine "$QB_INSPECT" serve 2>/dev/null; }
      QB_INSPECTOR_PREFIX=${WINEPREFIX:-}
    fi
    # Written from a command substitution: should the inspector end just now,
    # the broken pipe ends that, not the test.
    line=$(printf 'dump\t%s\t%s\n' "$1" "$2" 2>/dev/null >&"${QB_INSPECTOR[1]}" && echo sent)
    answer=
    if [[ $line == sent ]]; then
      while IFS= read -r -t 60 line <&"${QB_INSPECTOR[0]}"; do
        [[ $line == end=* ]] && break
        answer+=$line$'\n'
      done
    fi
    [[ $line == end=* ]] && break
    answer=
    inspector_stop
  done
  INSPECT=${answer%$'\n'}
  [[ $(kv found) == 1 && $(kv text) != '<no reply>' ]]
}
# inspector_stop: ends the inspector, before waiting for every program of the
# prefix to end (wineserver -w) and when the test ends.
inspector_stop() {
  [[ -n ${QB_INSPECTOR_PID:-} ]] || return 0
  local pid=$QB_INSPECTOR_PID tenths
  [[ -n ${QB_INSPECTOR[1]:-} ]] && eval "exec ${QB_INSPECTOR[1]}>&-"
  for ((tenths = 0; tenths < 50; tenths++)); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -9 "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  QB_INSPECTOR_PID=
}
# kv KEY: the value of KEY in the last dump.
kv() {
  awk -v k="$1" 'index($0, k "=") == 1 { print substr($0, length(k) + 2); exit }' <<<"$INSPECT"
}
# child_with KEY VALUE: the index N of the first child whose child.N.KEY is VALUE.
child_with() {
  local n
  # The value goes through the environment: awk -v would expand its backslashes.
  n=$(QB_VALUE=$2 awk -v k="$1" '
    BEGIN { v = ENVIRON["QB_VALUE"] }
    { eq = index($0, "="); key = substr($0, 1, eq - 1); val = substr($0, eq + 1)
      if (val == v && split(key, p, ".") == 3 && p[1] == "child" && p[3] == k) { print p[2]; exit } }' <<<"$INSPECT")
  [[ -n $n ]] && printf '%s' "$n"
}

# expect WHAT HAVE WANT: one check; failures print have/want.
expect() {
  if [[ $2 == "$3" ]]; then
    say "ok: $1 = $3"
  else
    fail "$1: have '$2', want '$3'"
  fi
}

# screenshot NAME [XID]: the whole screen, or one window with its frame.
screenshot() {
  local path="$QB_SHOTS/$1.png"
  mkdir -p "$QB_SHOTS"
  if [[ -n ${2:-} ]]; then
    local geometry
    geometry=$(frame_geometry "$2") || fail "no geometry for X window $2"
    import -window root -crop "$geometry" +repage "$path" || fail "import failed for $path"
  else
    import -window root "$path" || fail "import failed for $path"
  fi
  say "screenshot: $path"
}

# frame_geometry XID: WxH+X+Y of the window with the window manager's frame.
frame_geometry() {
  local info x y w h extents l r t b
  info=$(xwininfo -id "$1" 2>/dev/null) || return 1
  x=$(awk '/Absolute upper-left X/ {print $NF}' <<<"$info")
  y=$(awk '/Absolute upper-left Y/ {print $NF}' <<<"$info")
  w=$(awk '/^ *Width:/ {print $NF}' <<<"$info")
  h=$(awk '/^ *Height:/ {print $NF}' <<<"$info")
  extents=$(xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= *//p' | tr -d ' ')
  IFS=, read -r l r t b <<<"${extents:-0,0,0,0}"
  printf '%dx%d+%d+%d' $((w + l + r)) $((h + t + b)) $((x - l)) $((y - t))
}

# click X Y: a left click at a point of the screen, as a person would.
click() {
  xdotool mousemove --sync "$1" "$2" click 1
}

# start_program EXE DIR [ENV=VALUE...]: runs EXE under wine in DIR, in the
# foreground of a background subshell that keeps its exit code; sets PROGRAM_PID
# and PROGRAM_RC (the file that receives the exit code).
start_program() {
  local exe=$1 dir=$2
  shift 2
  PROGRAM_RC=$(mktemp)
  rm -f "$PROGRAM_RC"
  (
    cd "$dir" || exit 1
    env "$@" wine "$exe" </dev/null >/dev/null 2>&1
    echo $? >"$PROGRAM_RC.tmp"
    mv "$PROGRAM_RC.tmp" "$PROGRAM_RC"
  ) &
  PROGRAM_PID=$!
}
program_ended() { [[ -s $PROGRAM_RC ]]; }
# expect_exit WHAT: the program ends, with exit code 0.
expect_exit() {
  poll 30 "the program to end after $1" program_ended || fail "the program is still running after $1"
  wait "$PROGRAM_PID" 2>/dev/null
  expect "exit code after $1" "$(cat "$PROGRAM_RC")" 0
  rm -f "$PROGRAM_RC"
}
# stop_program: for the failure path; the program may already have ended.
stop_program() {
  if [[ -n ${PROGRAM_PID:-} ]] && kill -0 "$PROGRAM_PID" 2>/dev/null; then
    local pid
    pid=$(kv pid)
    [[ -n $pid ]] && wine taskkill /f /pid "$pid" >/dev/null 2>&1 </dev/null
  fi
}

# center_of N: the screen point at the middle of child N of the last dump.
center_of() {
  local x y w h
  IFS=, read -r x y w h <<<"$(kv "child.$1.screen")"
  [[ -n $h ]] || return 1
  printf '%d %d' $((x + w / 2)) $((y + h / 2))
}
# click_child_id ID [CLASS]: clicks the middle of the first child with that
# control id (and class) in the last dump.
click_child_id() {
  local n
  n=$(awk -v id="$1" -v cls="${2:-}" '
    { eq = index($0, "="); key = substr($0, 1, eq - 1); val = substr($0, eq + 1)
      if (split(key, p, ".") == 3 && p[1] == "child") {
        if (p[3] == "id") ids[p[2]] = val
        if (p[3] == "class") classes[p[2]] = val
        if (p[3] == "visible" && val == 1 && ids[p[2]] == id && (cls == "" || classes[p[2]] == cls)) { print p[2]; exit }
      } }' <<<"$INSPECT")
  [[ -n $n ]] || fail "no visible control with id $1 ${2:-} in the window"
  # shellcheck disable=SC2046
  click $(center_of "$n")
}
# toolbar_click ID: clicks the tool bar button of command ID in the last dump
# of the main window.
toolbar_click() {
  local bar i
  bar=$(child_with class ToolbarWindow32) || fail "no tool bar in the main window"
  for i in 0 1 2 3 4 5 6 7; do
    if [[ $(kv "child.$bar.button.$i.id") == "$1" ]]; then
      # shellcheck disable=SC2046
      click $(kv "child.$bar.button.$i.center" | tr , ' ')
      return
    fi
  done
  fail "no tool bar button for command $1"
}

focus_on() { [[ $(xdotool getwindowfocus 2>/dev/null) == "$1" ]]; }
# wait_window CLASS TITLE WHAT: waits until the window is shown and has the
# keyboard focus, as a person waits before clicking or typing; sets WINDOW_XID.
wait_window() {
  poll 30 "$3" inspect "$1" "$2" || fail "no visible window '$2' ($1)"
  WINDOW_XID=$(kv xid)
  poll 30 "the keyboard focus in $3" focus_on "$WINDOW_XID" ||
    fail "the focus is on X window $(xdotool getwindowfocus), not on $3 ($WINDOW_XID)"
}
# wait_closed CLASS TITLE WHAT: waits until the window is gone and the focus is
# back in the main window (MAIN_XID).
wait_closed() {
  local saved=$INSPECT
  no_window() { ! inspect "$1" "$2"; }
  poll 30 "$3 to close" no_window "$1" "$2" || fail "$3 stayed open"
  INSPECT=$saved
  poll 30 "the keyboard focus back in the main window" focus_on "$MAIN_XID" ||
    fail "the focus is on X window $(xdotool getwindowfocus), not back on the main window ($MAIN_XID)"
}

# The main window's controls. main_window takes a new dump of the window
# named $CAPTION; the others read the last one.
main_window() { inspect kobi_Class "$CAPTION"; }
windows_path() { winepath -w "$1" 2>/dev/null </dev/null | tr -d '\r'; }
# of_id KEY ID [N]: the value of child.M.KEY for the Nth (default first) child with that id.
of_id() {
  awk -v id="$2" -v want="${3:-1}" -v k="$1" '
    { eq = index($0, "="); key = substr($0, 1, eq - 1); val = substr($0, eq + 1)
      if (split(key, p, ".") == 3 && p[1] == "child") {
        if (p[3] == "id" && val == id) seen[p[2]] = ++count
        if (p[3] == k && seen[p[2]] == want) { print val; exit } } }' <<<"$INSPECT"
}
# text_of_id ID [N]: the text of the Nth (default first) child with that id.
text_of_id() { of_id text "$1" "${2:-1}"; }
has_text() { main_window && [[ $(text_of_id "$1" "${3:-1}") == "$2" ]]; }
expect_text() {
  poll 30 "control $1 to read '$2'" has_text "$@" || true
  expect "${4:-text of control $1}" "$(text_of_id "$1" "${3:-1}")" "$2"
}
status_text() { kv "child.$(child_with class msctls_statusbar32).part.0.text"; }
status_is() { main_window && [[ $(status_text) == "$1" ]]; }
status_starts() { main_window && [[ $(status_text) == "$1"* ]]; }
status_ends() { main_window && [[ $(status_text) == *"$1" ]]; }
focus_id_is() { main_window && [[ $(kv focus.id) == "$1" ]]; }
expect_focus() {
  poll 10 "the focus on control $1" focus_id_is "$1" || true
  expect "control with the focus $2" "$(kv focus.id)" "$1"
}
# The mouse away from the tool bar, so no button is drawn hot in a screenshot.
park_mouse() { xdotool mousemove --sync 5 5 2>/dev/null || xdotool mousemove 5 5; sleep 0.5; }
# rest_shows_tip X Y TEXT: the pointer comes from outside the window to rest
# at X,Y, as a person's would, and a tool tip then reads TEXT (line breaks as
# \r\n, as the inspector prints them). A tip hides again after a few seconds,
# which starting the inspector can take on a loaded machine: the inspector
# is looking before the pointer moves. Callers poll with another point each
# time: Wine shows a tip again only where the pointer did not rest before.
rest_shows_tip() {
  local out inspector i
  out=$(mktemp)
  xdotool mousemove --sync 5 5 2>/dev/null || true
  sleep 0.5
  wine "$QB_INSPECT" wait 10 tooltips_class32 '*' </dev/null >"$out" 2>/dev/null &
  inspector=$!
  for ((i = 0; i < 600; i++)); do
    grep -q '^waiting=1$' "$out" && break
    kill -0 "$inspector" 2>/dev/null || break
    sleep 0.1
  done
  xdotool mousemove --sync "$1" "$2" 2>/dev/null || xdotool mousemove "$1" "$2"
  wait "$inspector"
  INSPECT=$(grep -v '^waiting=' "$out")
  rm -f "$out"
  [[ $(kv found) == 1 && $(kv text) == "$3" ]]
}
