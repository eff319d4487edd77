#!/usr/bin/env bash
# examples/web built as a user builds it (the installed package found with
# find_package) and asked for its site by real clients on 127.0.0.1: curl
# (media types, ETags and 304, gzip and identity, byte for byte against the
# files in site/, 404 for paths outside the site) and headless Chromium (the
# page loads, its script fills it, no request fails; the screenshot stays in
# the work folder as page.png). The same example built in development mode
# serves the files as they are on disk: an edited file is sent as it now is,
# with no build in between.
#   web_example_test.sh --source DIR --build DIR --work DIR
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
read_arguments "$@"
need cmake ninja pkg-config curl chromium gzip sha256sum cmp timeout

rm -rf "$work" && mkdir -p "$work"
prefix=$work/prefix
# A copy, so that editing its files leaves the source tree alone.
example=$work/example
cp -r "$source_dir/examples/web" "$example"
site=$example/site
for component in cli cmake; do
  cmake --install "$build_dir" --prefix "$prefix" --component $component >> "$work/install.log" ||
    { echo "FAIL: cmake --install: $(cat "$work/install.log")"; exit 1; }
done
configure_and_build web "$example" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" || finish

# start_server PROGRAM LOG: starts the server and sets server_pid and url
# (from the first line it prints); stop_server stops it. The trap stops it
# however the test ends.
server_pid=
stop_server() {
  [[ -n $server_pid ]] && kill "$server_pid" 2> /dev/null && wait "$server_pid" 2> /dev/null
  server_pid=
}
trap stop_server EXIT
trap 'exit 1' INT TERM HUP
start_server() {
  "$1" > "$2" 2>&1 &
  server_pid=$!
  url=
  local tries
  for ((tries = 0; tries < 600; tries++)); do
    url=$(head -1 "$2")
    [[ $url == http://127.0.0.1:*/ ]] && return 0
    kill -0 "$server_pid" 2> /dev/null || break
    sleep 0.1
  done
  echo "FAIL: the server did not start: $(cat "$2")"
  exit 1
}
start_server "$work/web/web_example" "$work/server.log"

# get NAME PATH [CURL ARGS...]: the response's headers in $work/NAME.head,
# its body as sent in $work/NAME.body; prints the status.
get() {
  local name=$1 path=$2
  shift 2
  curl -s --path-as-is -D "$work/$name.head" -o "$work/$name.body" -w '%{http_code}' "$@" "$url$path"
}
# header NAME FIELD: a field of response NAME (empty when absent); fields
# NAME FIELD: how often it came.
fields() { grep -ci "^$2:" "$work/$1.head"; }
header() {
  grep -i "^$2:" "$work/$1.head" | head -1 | sed 's/^[^:]*: *//' | tr -d '\r'
}

# PATH | stored as | media type. "gzip": a client that accepts gzip gets the
# stored gzip member; "identity": everyone gets the bytes as they are.
files=(
  "index.html|gzip|text/html; charset=utf-8"
  "data.json|gzip|application/json; charset=utf-8"
  "news.atom|gzip|application/atom+xml; charset=utf-8"
  "static/app.js|gzip|text/javascript; charset=utf-8"
  "static/style.css|gzip|text/css; charset=utf-8"
  "static/logo.svg|gzip|image/svg+xml; charset=utf-8"
  "static/dot.png|identity|image/png"
)
[[ $(cd "$site" && find . -type f | wc -l) == "${#files[@]}" ]] || fail "site/ holds files the table does not name"
n=0
for entry in "${files[@]}"; do
  IFS='|' read -r path stored type <<< "$entry"
  n=$((n + 1))
  digest=$(sha256sum < "$site/$path" | cut -d' ' -f1)
  for accept in identity gzip; do
    name=file$n-$accept
    status=$(get "$name" "$path" -H "Accept-Encoding: $accept")
    [[ $status == 200 ]] || { fail "$path ($accept): status $status"; continue; }
    [[ $(header "$name" Content-Type) == "$type" ]] ||
      fail "$path: Content-Type '$(header "$name" Content-Type)', not '$type'"
    encoding=$(header "$name" Content-Encoding)
    count=$(fields "$name" Content-Encoding)
    ((count <= 1)) || fail "$path ($accept): $count Content-Encoding fields"
    want_tag="\"$digest\""
    if [[ $accept == gzip && $stored == gzip ]]; then
      [[ $encoding == gzip ]] || fail "$path: Content-Encoding '$encoding' for a client that takes gzip"
      gzip -dc < "$work/$name.body" > "$work/$name.decoded" 2> /dev/null ||
        fail "$path: the gzip body does not decode"
      cmp -s "$work/$name.decoded" "$site/$path" || fail "$path: the gzip body decodes to other bytes"
      want_tag="\"$digest-gzip\""
    else
      [[ -z $encoding ]] || fail "$path ($accept): Content-Encoding '$encoding'"
      cmp -s "$work/$name.body" "$site/$path" || fail "$path ($accept): the body differs from the file"
    fi
    tag=$(header "$name" ETag)
    [[ $tag == "$want_tag" ]] || fail "$path ($accept): ETag '$tag', not '$want_tag'"
    # The tag just sent, weak or strong, gets a 304 with no body; another
    # tag gets the file.
    for case in "$tag|304" "W/$tag|304" "\"0$digest\", $tag|304" "\"0$digest\"|200"; do
      condition=${case%|*} want=${case##*|}
      status=$(get "$name-match" "$path" -H "Accept-Encoding: $accept" -H "If-None-Match: $condition")
      [[ $status == "$want" ]] || fail "$path: If-None-Match: $condition gave $status, not $want"
      if [[ $want == 304 && -s $work/$name-match.body ]]; then
        fail "$path: a 304 with a body"
      fi
    done
  done
done

# Accept-Encoding as clients write it | what the stored gzip file is sent as.
encodings=(
  "gzip, deflate, br|gzip"
  "br;q=1.0, gzip;q=0.8|gzip"
  "GZIP|gzip"
  "x-gzip|gzip"
  "*|gzip"
  "gzip;q=0|identity"
  "gzip;q=0, *|identity"
  "*;q=0|identity"
  "br|identity"
  "deflate|identity"
)
for entry in "${encodings[@]}"; do
  accept=${entry%|*} want=${entry##*|}
  get encoding index.html -H "Accept-Encoding: $accept" > /dev/null
  encoding=$(header encoding Content-Encoding)
  [[ ${encoding:-identity} == "$want" ]] ||
    fail "Accept-Encoding: $accept gave Content-Encoding '$encoding', not $want"
done
# No Accept-Encoding at all is identity too.
get no-accept index.html -H "Accept-Encoding:" > /dev/null
[[ -z $(header no-accept Content-Encoding) ]] && cmp -s "$work/no-accept.body" "$site/index.html" ||
  fail "without Accept-Encoding: not the bytes of index.html"
# The site's root is its index.html.
get root "" > /dev/null
cmp -s "$work/root.body" "$site/index.html" || fail "/ is not index.html"

# Paths outside the site and paths it does not hold: 404, nothing of any
# file (a copy of index.html in the folder above the site would show).
cp "$site/index.html" "$example/secret.html"
missing=(
  "../etc/passwd"
  "%2e%2e/etc/passwd"
  "%2E%2E%2Fetc%2Fpasswd"
  "static/../../secret.html"
  "static/%2e%2e/%2e%2e/secret.html"
  "..%2fsecret.html"
  "static/../index.html"
  "./index.html"
  "/etc/passwd"
  "static//app.js"
  "static\\app.js"
  "static/"
  "missing.html"
  "index.html%00.png"
  "STATIC/APP.JS"
)
# check_missing WHAT: every path of the list gets 404.
check_missing() {
  local path status
  for path in "${missing[@]}"; do
    status=$(get missing "$path")
    [[ $status == 404 ]] || fail "$1: /$path gave $status, not 404"
  done
}
check_missing "built-in files"

# Chromium shows the page: it loads, its script fills the list from
# data.json, nothing fails (the page lists what does), and every request it
# made got the file or a 304. It reaches nothing but 127.0.0.1.
chromium_run() {
  # A browser that hangs ends the test rather than waiting for its time-out.
  # No sandbox: the tests run as root in CI, where Chromium refuses one; a
  # private profile in the work folder; every host name but 127.0.0.1 fails.
  timeout 300 chromium --headless --no-sandbox --user-data-dir="$work/chromium" --disable-gpu --no-first-run \
    --disable-dev-shm-usage \
    --disable-background-networking --disable-component-update --disable-sync --disable-default-apps \
    --host-resolver-rules="MAP * ~NOTFOUND, EXCLUDE 127.0.0.1" --virtual-time-budget=10000 \
    "$@" 2>> "$work/chromium.log"
}
before=$(wc -l < "$work/server.log")
chromium_run --dump-dom "$url" > "$work/dom.html" || fail "chromium --dump-dom failed: $(tail -5 "$work/chromium.log")"
grep -q '<body data-state="ready">' "$work/dom.html" ||
  fail "the page's script did not finish: $(grep -o '<body[^>]*>' "$work/dom.html")"
listed=$(grep -o '<ul id="files">.*</ul>' "$work/dom.html" | grep -o '<li>' | wc -l)
[[ $listed == "${#files[@]}" ]] || fail "the page lists $listed files, not ${#files[@]}"
grep -q '<p id="status">Quillbyte web example: 7 files</p>' "$work/dom.html" ||
  fail "the status line was not written: $(grep 'id="status"' "$work/dom.html")"
grep -q '<ul id="errors"></ul>' "$work/dom.html" ||
  fail "the page reports errors: $(grep -o '<ul id="errors">.*</ul>' "$work/dom.html")"
requests=$(tail -n +"$((before + 1))" "$work/server.log")
for path in / /static/app.js /static/style.css /static/logo.svg /static/dot.png /data.json; do
  grep -q "^GET $path [23]0[04] " <<< "$requests" || fail "chromium did not get $path: $requests"
done
grep -v '^GET [^ ]* \(200\|304\) ' <<< "$requests" | grep . && fail "a request of chromium failed"
grep -q '^GET /static/app.js 200 gzip$' <<< "$requests" || fail "chromium was not sent app.js as gzip: $requests"
chromium_run --hide-scrollbars --window-size=800,600 --screenshot="$work/page.png" "$url" > /dev/null ||
  fail "chromium --screenshot failed: $(tail -5 "$work/chromium.log")"
[[ $(head -c 8 "$work/page.png" 2> /dev/null | od -An -tx1 | tr -d ' \n') == 89504e470d0a1a0a ]] ||
  fail "no screenshot in $work/page.png"

# Development mode: the example built to serve its site/ from disk.
configure_and_build web-dev "$example" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
  -DWEB_EXAMPLE_DEVELOPMENT=ON || finish
stop_server
start_server "$work/web-dev/web_example" "$work/server-dev.log"
program_time=$(stat -c %y "$work/web-dev/web_example")
get dev-before data.json > /dev/null
cmp -s "$work/dev-before.body" "$site/data.json" || fail "development mode: data.json is not the file on disk"
old_tag=$(header dev-before ETag)
[[ $(get dev-same data.json -H "If-None-Match: $old_tag") == 304 ]] ||
  fail "development mode: its own ETag '$old_tag' did not get a 304"
# Edited, and a file added: both are sent as they now are.
sed -i 's/"title": "Quillbyte web example"/"title": "Edited on disk"/' "$site/data.json"
printf 'added after the build\n' > "$site/added.txt"
for path in data.json added.txt; do
  status=$(get dev-after "$path" -H "If-None-Match: $old_tag")
  [[ $status == 200 ]] || fail "development mode: $path after the edit: status $status"
  cmp -s "$work/dev-after.body" "$site/$path" || fail "development mode: $path is not the edited file"
done
grep -q '"Edited on disk"' "$site/data.json" || fail "the edit of data.json did not happen"
[[ $(stat -c %y "$work/web-dev/web_example") == "$program_time" ]] || fail "the program was built again"
check_missing "development mode"
# The browser shows the edit too.
chromium_run --dump-dom "$url" > "$work/dom-dev.html" ||
  fail "chromium --dump-dom failed: $(tail -5 "$work/chromium.log")"
grep -q '<p id="status">Edited on disk: 7 files</p>' "$work/dom-dev.html" ||
  fail "development mode: the page does not show the edit: $(grep 'id="status"' "$work/dom-dev.html")"

finish
