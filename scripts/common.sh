# Sourced by the scripts: the locale Wine needs, a quiet configure step and
# the labels of the test runs' lines.

# Wine maps Unix file names through the locale: without a UTF-8 one (a fresh
# system, a container or CI often has none), names such as データ.bin reach
# the Windows programs as bytes of another code page. C.UTF-8 is on every
# Debian system.
use_utf8_locale() {
  if [[ $(locale charmap 2> /dev/null) != UTF-8 ]]; then
    export LC_ALL=C.UTF-8
  fi
}

# configure FOLDER CMAKE-ARGS...: configures quietly; shows CMake's whole
# output when it fails.
configure() {
  local folder=$1
  shift
  mkdir -p "$folder"
  if ! cmake "$@" > "$folder/configure.log" 2>&1; then
    cat "$folder/configure.log" >&2
    echo "$(basename "$0"): configuring $folder failed (output above)" >&2
    exit 1
  fi
}

# label_lines: the lines of `tail -F LOG...` on standard input, each marked
# with the name of its log ("[win] ..." for .../win.log), as they come (read
# line by line: mawk, Debian's awk, would hold them until its buffer fills).
label_lines() {
  local line run=
  while IFS= read -r line; do
    case $line in
      '==> '*' <==') run=${line#==> }; run=${run% <==}; run=${run##*/}; run=${run%.log} ;;
      '') ;;
      *) printf '[%s] %s\n' "$run" "$line" ;;
    esac
  done
}
