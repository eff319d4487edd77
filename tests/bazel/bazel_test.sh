#!/usr/bin/env bash
# The Bazel rules as a Bazel user meets them, offline: the example built from
# copies of the source tree in three folders (three machines), sharing a real
# HTTP cache (nginx with WebDAV on 127.0.0.1) and a disk cache. The second
# machine must run nothing itself, neither Quillbyte nor a compile: every
# action is a cache hit, and what it gets is byte for byte the first one's.
# Then the target platform's choice of object format, and the rules' errors.
#
# Bazel would fetch rules_cc, rules_java, platforms and bazel_skylib from the
# network; the test gives it the copies Debian packages (bazel-rules-cc,
# bazel-rules-java, bazel-platforms, bazel-skylib) with --override_repository.
# Debian's rules_cc 0.0.4 asks Debian's Bazel 4.2 for use_cpp_toolchain(),
# which that Bazel does not have yet: the test uses a copy of it in which the
# two calls are replaced by the toolchain type they return. The rules
# themselves depend on none of this.
#   bazel_test.sh --source DIR --build DIR --work DIR
set -euo pipefail

source_dir="" build_dir="" work=""
while [ $# -gt 0 ]; do
  case $1 in
    --source) source_dir=$2; shift 2 ;;
    --build) build_dir=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    *) echo "bazel_test.sh: unknown argument '$1'" >&2; exit 2 ;;
  esac
done
[ -n "$source_dir" ] && [ -n "$build_dir" ] && [ -n "$work" ] || {
  echo "usage: bazel_test.sh --source DIR --build DIR --work DIR" >&2; exit 2; }

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# --- The Bazel build's copies of the CMake build's lists -----------------
# The program's sources and version, which BUILD.bazel lists again.
python3 - "$source_dir" <<'EOF' || failures=$((failures + 1))
import re, sys
root = sys.argv[1]
build = open(f"{root}/BUILD.bazel").read()
core_cmake = open(f"{root}/core/CMakeLists.txt").read()
cli_cmake = open(f"{root}/cli/CMakeLists.txt").read()
top_cmake = open(f"{root}/CMakeLists.txt").read()
core = re.search(r"add_library\(quillbyte_core STATIC(.*?)\)\n", core_cmake, re.S).group(1)
cmake_sources = {"core/" + s for s in re.findall(r"[A-Za-z0-9_]+\.cpp", core)}
# The core's own list, which CMake and Meson read.
for line in open(f"{root}/core/sources.txt"):
    if line.strip() and not line.startswith("#"):
        cmake_sources.add("core/" + line.split()[-1])
cli = re.search(r"add_executable\(quillbyte_cli ([^)]*)\)", cli_cmake).group(1).split()
cmake_sources |= {"cli/" + s for s in cli}
bazel_sources = set(re.findall(r'"((?:core|cli)/[A-Za-z0-9_]+\.cpp)"', build))
faults = 0
for what, names in (("CMake", cmake_sources - bazel_sources), ("Bazel", bazel_sources - cmake_sources)):
    for name in sorted(names):
        print(f"FAIL: {name} is built only by {what}", file=sys.stderr)
        faults += 1
cmake_version = re.search(r"project\(Quillbyte VERSION ([0-9.]+)", top_cmake).group(1)
bazel_version = re.search(r'QUILLBYTE_VERSION=\\\\"([^\\]+)\\\\"', build).group(1)
if cmake_version != bazel_version:
    print(f"FAIL: CMake builds version {cmake_version}, Bazel {bazel_version}", file=sys.stderr)
    faults += 1
# What cli/CMakeLists.txt reads from LICENSE and doc/changelog for --version
# and --help.
holder = re.search(r"^Copyright \(c\) (.+)$", open(f"{root}/LICENSE").read(), re.M).group(1)
address = re.search(r"^ -- [^<]*<([^>]+)>", open(f"{root}/doc/changelog").read(), re.M).group(1)
for name, value in (("QUILLBYTE_COPYRIGHT", holder), ("QUILLBYTE_BUG_ADDRESS", address)):
    if name + "='" + '\\"' + value + '\\"' + "'" not in build:
        print(f"FAIL: BUILD.bazel does not define {name} as '{value}'", file=sys.stderr)
        faults += 1
sys.exit(1 if faults else 0)
EOF
# A Bazel build of other sources is not worth the minutes it takes.
[ "$failures" -eq 0 ] || { echo "bazel_test.sh: BUILD.bazel and the CMake lists differ" >&2; exit 1; }

# --- Offline repositories and the cache server ----------------------------
for dir in /usr/share/bazel/rules/cc /usr/share/bazel/rules/java /usr/share/bazel/tools/platforms \
           /usr/share/bazel/tools/skylib; do
  [ -d "$dir" ] || { echo "bazel_test.sh: $dir is missing (scripts/deps.sh installs it)" >&2; exit 1; }
done
command -v bazel >/dev/null && command -v nginx >/dev/null || {
  echo "bazel_test.sh: bazel or nginx is missing (scripts/deps.sh installs them)" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work/home" "$work/disk-cache"
work=$(cd "$work" && pwd)
rules_cc="$work/rules_cc"
cp -r /usr/share/bazel/rules/cc "$rules_cc"
sed -i -e 's/, "use_cpp_toolchain")/)/' -e 's|use_cpp_toolchain()|["@bazel_tools//tools/cpp:toolchain_type"]|' \
  "$rules_cc"/cc/private/rules_impl/compiler_flag.bzl "$rules_cc"/cc/private/rules_impl/cc_flags_supplier.bzl
overrides=(--override_repository=rules_cc="$rules_cc"
           --override_repository=rules_java=/usr/share/bazel/rules/java
           --override_repository=platforms=/usr/share/bazel/tools/platforms
           --override_repository=bazel_skylib=/usr/share/bazel/tools/skylib)

# nginx with WebDAV PUT, which Bazel's HTTP cache writes with; everything it
# keeps or writes is in the work folder.
nginx_dir="$work/nginx"
mkdir -p "$nginx_dir/cache" "$nginx_dir/temp" "$nginx_dir/logs"
start_nginx() {
  local port=$1
  cat > "$nginx_dir/nginx.conf" <<EOF
daemon on;
# Its workers write the cache as the user the test runs as (root in CI).
user $(id -un) $(id -gn);
pid $nginx_dir/nginx.pid;
error_log $nginx_dir/logs/error.log;
events { worker_connections 64; }
http {
  access_log $nginx_dir/logs/access.log;
  client_body_temp_path $nginx_dir/temp/body;
  proxy_temp_path $nginx_dir/temp/proxy;
  fastcgi_temp_path $nginx_dir/temp/fastcgi;
  uwsgi_temp_path $nginx_dir/temp/uwsgi;
  scgi_temp_path $nginx_dir/temp/scgi;
  server {
    listen 127.0.0.1:$port;
    root $nginx_dir/cache;
    client_max_body_size 0;
    dav_methods PUT DELETE MKCOL;
    create_full_put_path on;
    dav_access user:rw;
  }
}
EOF
  nginx -c "$nginx_dir/nginx.conf" -p "$nginx_dir" 2>> "$nginx_dir/logs/start.log"
}
free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

bazel_clones=()
cleanup() {
  local clone
  for clone in "${bazel_clones[@]}"; do
    (cd "$clone" && HOME="$work/home" bazel --output_user_root="$work/root" --nohome_rc shutdown) \
      >/dev/null 2>&1 || true
  done
  if [ -s "$nginx_dir/nginx.pid" ]; then kill "$(cat "$nginx_dir/nginx.pid")" 2>/dev/null || true; fi
}
trap cleanup EXIT

port=""
for attempt in 1 2 3; do
  candidate=$(free_port)
  if start_nginx "$candidate"; then port=$candidate; break; fi
done
[ -n "$port" ] || { cat "$nginx_dir/logs/start.log" >&2; echo "bazel_test.sh: nginx did not start" >&2; exit 1; }
cache_url="http://127.0.0.1:$port"

# --- Three machines --------------------------------------------------------
# A copy of the source tree as a clone has it, in a folder of its own.
clone() {
  local dest=$1 item
  mkdir -p "$dest/examples" "$dest/cmake"
  for item in BUILD.bazel WORKSPACE MODULE.bazel .bazelignore LICENSE bazel core cli; do
    cp -r "$source_dir/$item" "$dest/"
  done
  cp "$source_dir/cmake/quillbyte-targets.txt" "$dest/cmake/"
  cp -r "$source_dir/examples/bazel" "$dest/examples/"
}
machine_a="$work/machine-a/quillbyte"
machine_b="$work/machine-b/home/someone/src/quillbyte"
machine_c="$work/machine-c/quillbyte-copy"
for machine in "$machine_a" "$machine_b" "$machine_c"; do clone "$machine"; done

# bazel MACHINE ARGS...: Bazel in MACHINE's example, one server per machine,
# kept and cached inside the work folder.
bazel_in() {
  local example="$1/examples/bazel" command=$2
  shift 2
  case " ${bazel_clones[*]} " in *" $example "*) ;; *) bazel_clones+=("$example") ;; esac
  (cd "$example" && HOME="$work/home" bazel --output_user_root="$work/root" --nohome_rc \
     --max_idle_secs=600 "$command" --nosandbox_debug "${overrides[@]}" "$@")
}

# The spawns of an execution log that are not cache hits, as "MNEMONIC
# OUTPUT"; and, on the last line, how many spawns each mnemonic had.
log_summary() {
  python3 - "$1" <<'EOF'
import collections, json, sys
text = open(sys.argv[1]).read()
decoder = json.JSONDecoder()
spawns, at = [], 0
while True:
    while at < len(text) and text[at].isspace():
        at += 1
    if at >= len(text):
        break
    spawn, at = decoder.raw_decode(text, at)
    spawns.append(spawn)
counts = collections.Counter(s.get("mnemonic", "?") for s in spawns)
for s in spawns:
    if not s.get("remoteCacheHit", False):
        outputs = [o.get("path", "?") for o in s.get("actualOutputs", [])]
        print(s.get("mnemonic", "?"), outputs[0] if outputs else "")
print("counts", " ".join(f"{m}={n}" for m, n in sorted(counts.items())))
EOF
}

# Machine A builds first, with both caches, and fills them.
if ! bazel_in "$machine_a" build --remote_cache="$cache_url" --disk_cache="$work/disk-cache" \
       --execution_log_json_file="$work/a.json" //:example > "$work/a.log" 2>&1; then
  cat "$work/a.log" >&2
  echo "bazel_test.sh: machine A's build failed" >&2
  exit 1
fi
example_a="$machine_a/examples/bazel/bazel-bin/example"
if ! output=$("$example_a"); then
  fail "the example built on machine A fails: $output"
fi
grep -qx 'Hello from a file built into the program.' <<< "$output" || fail "machine A's example printed no text: $output"
grep -qx 'www/css/style.css: 34 bytes' <<< "$output" || fail "machine A's example has no www/css/style.css: $output"
summary_a=$(log_summary "$work/a.json")
for mnemonic in QuillbyteEmbed QuillbyteBundle CppCompile CppLink; do
  grep -q "^$mnemonic " <<< "$summary_a" || fail "machine A ran no $mnemonic action: $summary_a"
done
# Each Quillbyte action reads what it names and no more: the file embedded,
# the bundle's files (through the response file), and the program.
inputs=$(python3 - "$work/a.json" <<'EOF'
import json, sys
text = open(sys.argv[1]).read()
decoder = json.JSONDecoder()
at = 0
while True:
    while at < len(text) and text[at].isspace():
        at += 1
    if at >= len(text):
        break
    spawn, at = decoder.raw_decode(text, at)
    if spawn.get("mnemonic", "").startswith("Quillbyte"):
        tool = spawn["commandArgs"][0]
        for path in sorted({i["path"] for i in spawn.get("inputs", [])} - {tool}):
            print(spawn["mnemonic"], "params" if path.endswith(".params") else path)
EOF
)
expected_inputs="QuillbyteBundle params
QuillbyteBundle site/css/style.css
QuillbyteBundle site/index.html
QuillbyteEmbed message.txt"
[ "$(sort <<< "$inputs")" = "$expected_inputs" ] ||
  fail "the Quillbyte actions' inputs are not their files: $(tr '\n' ';' <<< "$inputs")"
# Bazel only warns when an upload fails: the server's log tells.
stored=$(grep -Ec '"PUT /(ac|cas)/[0-9a-f]+ HTTP/1.1" 20[14] ' "$nginx_dir/logs/access.log" || true)
refused=$(grep -E '"PUT ' "$nginx_dir/logs/access.log" | grep -Evc '" 20[14] ' || true)
[ "$stored" -gt 0 ] && [ "$refused" -eq 0 ] ||
  fail "machine A stored $stored results in the HTTP cache, $refused were refused: $(tail -n 3 "$nginx_dir/logs/error.log")"

# The Bazel build's lists are the CMake build's (the program's tables).
exec_core=$(find -L "$machine_a/examples/bazel/bazel-out" -path '*/external/quillbyte/core/c_keywords.inc' |
  sed -n 1p)
for inc in c_keywords reserved_names listed_targets; do
  cmp -s "$(dirname "$exec_core")/$inc.inc" "$build_dir/core/$inc.inc" ||
    fail "Bazel's core/$inc.inc differs from the CMake build's"
done

# checks the build of a second machine: no spawn that is not a cache hit, at
# least one spawn of each kind, and the same bytes as machine A.
check_second() {
  local machine=$1 what=$2 log=$3
  local summary
  summary=$(log_summary "$log")
  if grep -v '^counts ' <<< "$summary" | grep -q .; then
    fail "$what: actions ran rather than coming from the cache: $(grep -v '^counts ' <<< "$summary" | tr '\n' ';')"
  fi
  for mnemonic in QuillbyteEmbed QuillbyteBundle CppCompile CppLink; do
    grep -Eq "^counts(.* | )$mnemonic=[1-9]" <<< "$summary" ||
      fail "$what: the build had no $mnemonic action: $summary"
  done
  local built="$machine/examples/bazel/bazel-bin"
  local file
  for file in example _quillbyte/message/message_txt.o _quillbyte/message/message_txt.h \
              _quillbyte/site/site.o _quillbyte/site/site.h; do
    cmp -s "$machine_a/examples/bazel/bazel-bin/$file" "$built/$file" ||
      fail "$what: $file differs from machine A's"
  done
}

# Machine B shares only the HTTP cache.
if bazel_in "$machine_b" build --remote_cache="$cache_url" --execution_log_json_file="$work/b.json" \
     //:example > "$work/b.log" 2>&1; then
  check_second "$machine_b" "machine B (HTTP cache)" "$work/b.json"
  grep -q 'remote cache hit' "$work/b.log" || fail "machine B: Bazel reports no remote cache hit: $(cat "$work/b.log")"
else
  cat "$work/b.log" >&2
  fail "machine B's build failed"
fi
bazel_in "$machine_b" shutdown > /dev/null 2>&1 || true

# Machine C shares only the disk cache.
if bazel_in "$machine_c" build --disk_cache="$work/disk-cache" --execution_log_json_file="$work/c.json" \
     //:example > "$work/c.log" 2>&1; then
  check_second "$machine_c" "machine C (disk cache)" "$work/c.json"
else
  cat "$work/c.log" >&2
  fail "machine C's build failed"
fi
bazel_in "$machine_c" shutdown > /dev/null 2>&1 || true

# --- The object format follows the target platform -----------------------
# platform setting | what `file` says of each object | a compiler for the
# platform that links the example's main.c with them, or -
while IFS='|' read -r setting expected compiler; do
  [ -n "$setting" ] || continue
  if ! bazel_in "$machine_a" build --platforms="@quillbyte//bazel:${setting}_platform" \
         //:message_data //:site_data > "$work/platform.log" 2>&1; then
    cat "$work/platform.log" >&2
    fail "$setting: the data did not build"
    continue
  fi
  data="$machine_a/examples/bazel/bazel-bin/_quillbyte"
  for object in message/message_txt.o site/site.o; do
    description=$(file -b "$data/$object")
    grep -Eq "$expected" <<< "$description" || fail "$setting: $object is '$description', not '$expected'"
  done
  if [ "$compiler" != - ]; then
    if ! "$compiler" -o "$work/$setting.exe" -I "$data/message" -I "$data/site" \
         "$machine_a/examples/bazel/main.c" "$data/message/message_txt.o" "$data/site/site.o" \
         > "$work/link.log" 2>&1; then
      fail "$setting: $compiler does not link the example with the objects: $(cat "$work/link.log")"
    fi
  fi
done <<'EOF'
linux_x86_64|^ELF 64-bit LSB relocatable, x86-64|cc
linux_aarch64|^ELF 64-bit LSB relocatable, ARM aarch64|aarch64-linux-gnu-gcc
linux_x86_32|^ELF 32-bit LSB relocatable, Intel 80386|-
windows_x86_64|^Intel amd64 COFF object file|x86_64-w64-mingw32-gcc
windows_x86_32|^Intel 80386 COFF object file|i686-w64-mingw32-gcc
macos_aarch64|^Mach-O 64-bit arm64 object|-
macos_x86_64|^Mach-O 64-bit x86_64 object|-
wasm32|^WebAssembly|-
none_armv7|^ELF 32-bit LSB relocatable, ARM|-
EOF

# --- Stored paths and errors a user meets --------------------------------
probe="$machine_a/examples/bazel/probe"
mkdir -p "$probe/assets/deep"
echo data > "$probe/assets/a.txt"
echo data > "$probe/assets/deep/b.txt"
echo data > "$probe/other.txt"
# A folder made by a rule (a tree artifact) is stored with what it holds.
cat > "$probe/made.bzl" <<'EOF'
def _made_impl(ctx):
    out = ctx.actions.declare_directory(ctx.label.name)
    ctx.actions.run_shell(
        outputs = [out],
        command = "mkdir -p {0}/sub && echo 1 > {0}/one.txt && echo 2 > {0}/sub/two.txt".format(out.path),
    )
    return [DefaultInfo(files = depset([out]))]

made = rule(implementation = _made_impl)
EOF
cat > "$probe/list.c" <<'EOF'
#include <stdio.h>

#include "probe_bundle.h"

int main(void) {
  size_t i;
  for (i = 0; i < probe_bundle_count(); ++i) {
    printf("%s %u\n", probe_bundle_at(i).path, (unsigned)probe_bundle_at(i).size);
  }
  return 0;
}
EOF
cat > "$probe/BUILD.bazel" <<'EOF'
load("@quillbyte//bazel:quillbyte.bzl", "quillbyte_resources")
load(":made.bzl", "made")

platform(
    name = "freebsd",
    constraint_values = ["@platforms//os:freebsd", "@platforms//cpu:x86_64"],
)

made(name = "made")

quillbyte_resources(
    name = "probe_bundle",
    srcs = [":made", "assets/a.txt", "assets/deep/b.txt", "other.txt"],
    prefix = "p",
    exclude = ["other.*"],
)

cc_binary(name = "list", srcs = ["list.c"], deps = [":probe_bundle"])

quillbyte_resources(name = "outside", srcs = ["assets/a.txt", "other.txt"], strip_prefix = "assets")
EOF
if bazel_in "$machine_a" build //probe:list > "$work/probe.log" 2>&1; then
  listed=$("$probe/../bazel-bin/probe/list")
  expected_list="p/assets/a.txt 5
p/assets/deep/b.txt 5
p/made/one.txt 2
p/made/sub/two.txt 2"
  [ "$listed" = "$expected_list" ] || fail "the probe bundle holds '$listed', not '$expected_list'"
else
  cat "$work/probe.log" >&2
  fail "the probe bundle did not build"
fi

# A platform Quillbyte has no target for, and a file outside strip_prefix.
# target | extra argument | what the error says
while IFS='|' read -r target argument expected; do
  [ -n "$target" ] || continue
  if bazel_in "$machine_a" build $argument "$target" > "$work/error.log" 2>&1; then
    fail "$target $argument built"
  elif ! grep -q "$expected" "$work/error.log"; then
    fail "$target $argument: no '$expected' in: $(cat "$work/error.log")"
  fi
done <<'EOF'
//:message_data|--platforms=//probe:freebsd|Quillbyte writes no objects for this target platform
//probe:outside_data|--platforms=@quillbyte//bazel:linux_x86_64_platform|'other.txt' is not below strip_prefix 'assets'
EOF

if [ "$failures" -ne 0 ]; then
  echo "bazel_test.sh: $failures failure(s)" >&2
  exit 1
fi
echo "bazel_test.sh: all checks passed"
