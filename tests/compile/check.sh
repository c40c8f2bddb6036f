#!/usr/bin/env bash
# check.sh FIXTURE.rs HOST STUB_OUT_DIR PLUGIN_MAP [VARIANT]
#
# Expands FIXTURE.rs with tessoc-expand (HOST), then either compiles the
# expansion with rustc against the stub crates in STUB_OUT_DIR and runs it
# (it must exit 0), or, for a negative fixture, checks the host's stderr and
# exit status, or, for a fixture that rustc must reject, checks rustc's
# output. PLUGIN_MAP lists the plug-ins that exist: "name=path|...".
# The fixture's header lines (see tests/README.md) say what it needs;
# VARIANT picks one of its `// variant:` lines. FIXTURE may be any file,
# such as a crate's src/lib.rs, which is then named after its crate folder.
set -uo pipefail
fixture=$1
host=$2
stub_out=$3
plugin_map=$4
variant=${5:-}
rustc=${RUSTC:-rustc}
name=$(basename "$fixture" .rs)
[ "$name" = lib ] && [ "$(basename "$(dirname "$fixture")")" = src ] && name=$(basename "$(dirname "$(dirname "$fixture")")")
name=$name${variant:+_$variant}

fail() {
  echo "compile-check $name: FAILED: $1" >&2
  [ -n "${work:-}" ] && echo "(files kept in $work)" >&2
  exit 1
}
# Prints a command and its captured output for the failure report.
show() {
  echo "\$ $1" >&2
  [ -f "$2" ] && sed 's/^/  | /' "$2" >&2
}

if ! command -v "$rustc" >/dev/null 2>&1; then
  fail "no Rust compiler ($rustc) found; run scripts/install-deps.sh (installs Debian's rustc)"
fi
[ -x "$host" ] || fail "tessoc-expand not built at $host"

# (A fixture with CRLF line ends has its header lines read without the CR.)
directive() { sed -n "s#^// $1: *##p" "$fixture" | tr -d '\r'; }

plugins=$(directive plugins)
stubs=$(directive stubs)
mapfile -t envs < <(directive env)
# `\xHH` in a value is that byte: the fixture stays text for rustc to read.
for k in "${!envs[@]}"; do printf -v 'envs[k]' '%b' "${envs[k]}"; done
if [ -n "$variant" ]; then
  # `// variant: NAME NAME=VALUE`: the run NAME adds that host --env.
  variant_env=$(sed -n "s#^// variant: *$variant  *##p" "$fixture")
  [ -n "$variant_env" ] || fail "no line \"// variant: $variant NAME=VALUE\" in $fixture"
  envs+=("$variant_env")
fi
mapfile -t expect_errors < <(directive expect-error)
mapfile -t expect_locations < <(directive expect-location)
mapfile -t expect_stderr < <(directive expect-stderr)
expect_exit=$(directive expect-exit)
mapfile -t rustc_envs < <(directive rustc-env)
# Split like shell words (quotes kept together), without eval.
mapfile -t rustc_flags < <(directive rustc-flags | xargs -r printf '%s\n')
mapfile -t expect_rustc_errors < <(directive expect-rustc-error)
mapfile -t host_envs < <(directive host-env)
# `// cfg: feature="x"`: the same --cfg for the host and for rustc.
mapfile -t cfgs < <(directive cfg)
for c in "${cfgs[@]}"; do rustc_flags+=(--cfg "$c"); done
mapfile -t data_files < <(directive data)
crate_type=$(directive crate-type)
crate_type=${crate_type:-bin}
case $crate_type in bin|lib) ;; *) fail "crate-type must be bin or lib, not $crate_type" ;; esac
negative=0
if [ ${#expect_errors[@]} -gt 0 ] || [ ${#expect_locations[@]} -gt 0 ] || [ -n "$expect_exit" ]; then negative=1; fi
[ -z "$expect_exit" ] && expect_exit=$([ $negative = 1 ] && echo 1 || echo 0)

declare -A plugin_path
IFS='|' read -ra entries <<< "$plugin_map"
for e in "${entries[@]}"; do [ -n "$e" ] && plugin_path[${e%%=*}]=${e#*=}; done
[ -z "$plugins" ] && plugins="${!plugin_path[*]}"

work=$(mktemp -d "${TMPDIR:-/tmp}/tessoc-cc-$name.XXXXXX") || fail "cannot make a temporary directory"
# A data file above the source (`../messages.ftl`) puts the expansion that
# many folders down, so that the file's copy stays inside $work.
src_dir=$work
for d in "${data_files[@]}"; do
  up=$work rest=$d
  while [ "${rest#../}" != "$rest" ]; do rest=${rest#../}; up+=/src; done
  [ ${#up} -gt ${#src_dir} ] && src_dir=$up
done
mkdir -p "$src_dir" || fail "cannot make $src_dir"
expanded=$src_dir/expanded.rs

expand=("$host" --no-default-plugins)
for p in $plugins; do
  [ -n "${plugin_path[$p]:-}" ] || fail "plug-in $p is not built (known: ${!plugin_path[*]})"
  [ -f "${plugin_path[$p]}" ] || fail "plug-in $p missing at ${plugin_path[$p]}"
  expand+=(--plugin "${plugin_path[$p]}")
done
for e in "${envs[@]}"; do expand+=(--env "$e"); done
for c in "${cfgs[@]}"; do expand+=(--cfg "$c"); done
expand+=(-o "$expanded" "$fixture")
# The host's own process environment: NAME=VALUE sets, -NAME unsets.
if [ ${#host_envs[@]} -gt 0 ]; then
  env_cmd=(env)
  for e in "${host_envs[@]}"; do
    if [ "${e#-}" != "$e" ]; then env_cmd+=(-u "${e#-}"); else env_cmd+=("$e"); fi
  done
  expand=("${env_cmd[@]}" "${expand[@]}")
fi
# Files the expansion reads at compile time (include_str!) sit beside it.
for d in "${data_files[@]}"; do
  src="$(dirname "$fixture")/$d"
  [ -f "$src" ] || fail "data file $d not found beside the fixture"
  mkdir -p "$src_dir/$(dirname "$d")" && cp "$src" "$src_dir/$d" || fail "cannot copy data file $d"
done

"${expand[@]}" >"$work/expand.out" 2>"$work/expand.err"
status=$?
# A sanitizer build of the host reports memory faults on stderr; an expected
# exit status must not hide one.
if grep -qE '^(SUMMARY: (Address|Undefined|Leak)Sanitizer|.*: runtime error: )' "$work/expand.err"; then
  show "${expand[*]}" "$work/expand.err"
  fail "tessoc-expand reported a sanitizer error"
fi

if [ $negative = 1 ]; then
  problems=()
  [ "$status" = "$expect_exit" ] || problems+=("tessoc-expand exited with $status, expected $expect_exit")
  for m in "${expect_errors[@]}"; do
    grep -qxF "error: $m" "$work/expand.err" || problems+=("no \"error: $m\" in stderr")
  done
  for l in "${expect_locations[@]}"; do
    grep -qE "^ *--> .*$(basename "$fixture"):$l\$" "$work/expand.err" || problems+=("no location $l in stderr")
  done
  for s in "${expect_stderr[@]}"; do
    grep -qF -- "$s" "$work/expand.err" || problems+=("no \"$s\" in stderr")
  done
  if [ ${#problems[@]} -gt 0 ]; then
    show "${expand[*]}" "$work/expand.err"
    fail "$(printf '%s; ' "${problems[@]}")"
  fi
  rm -rf "$work"
  echo "compile-check $name: ok (expected errors reported)"
  exit 0
fi

if [ "$status" != 0 ]; then
  show "${expand[*]}" "$work/expand.err"
  fail "tessoc-expand exited with $status"
fi

# TESSOC_EXPAND_ONLY=1 (the sanitizer run): the expansion is the subject;
# rustc is not run.
if [ "${TESSOC_EXPAND_ONLY:-0}" = 1 ]; then
  rm -rf "$work"
  echo "compile-check $name: ok (expanded; not compiled)"
  exit 0
fi

if [ -z "$stubs" ]; then
  for f in "$stub_out"/lib*.rlib "$stub_out"/lib*.so; do
    [ -e "$f" ] || continue
    b=$(basename "$f")
    b=${b%.*}
    stubs+=" ${b#lib}"
  done
fi
compile=("$rustc" --edition 2021 --crate-type "$crate_type" --crate-name "fixture_$name" -L "$stub_out")
for s in $stubs; do
  if [ -f "$stub_out/lib$s.so" ]; then
    compile+=(--extern "$s=$stub_out/lib$s.so")
  elif [ -f "$stub_out/lib$s.rlib" ]; then
    compile+=(--extern "$s=$stub_out/lib$s.rlib")
  else
    fail "stub crate $s is not built in $stub_out (is it under tests/stubs/?)"
  fi
done
compile+=("${rustc_flags[@]}" "$expanded" -o "$work/program")
[ ${#rustc_envs[@]} -gt 0 ] && compile=(env "${rustc_envs[@]}" "${compile[@]}")

if [ ${#expect_rustc_errors[@]} -gt 0 ]; then
  problems=()
  if "${compile[@]}" >"$work/rustc.out" 2>&1; then
    problems+=("the expansion compiled")
  else
    for m in "${expect_rustc_errors[@]}"; do
      grep -qF -- "$m" "$work/rustc.out" || problems+=("no \"$m\" in rustc's output")
    done
  fi
  if [ ${#problems[@]} -gt 0 ]; then
    show "${compile[*]}" "$work/rustc.out"
    echo "expanded source:" >&2
    cat -n "$expanded" >&2
    fail "$(printf '%s; ' "${problems[@]}")"
  fi
  rm -rf "$work"
  echo "compile-check $name: ok (rustc rejects it as expected)"
  exit 0
fi

if ! "${compile[@]}" >"$work/rustc.out" 2>&1; then
  show "${expand[*]}" "$work/expand.err"
  show "${compile[*]}" "$work/rustc.out"
  echo "expanded source:" >&2
  cat -n "$expanded" >&2
  fail "the expansion does not compile"
fi

# A library is only compiled: there is nothing to run.
if [ "$crate_type" = lib ]; then
  rm -rf "$work"
  echo "compile-check $name: ok (library compiles)"
  exit 0
fi

timeout 60 "$work/program" >"$work/run.out" 2>&1
status=$?
if [ "$status" != 0 ]; then
  show "$work/program" "$work/run.out"
  fail "the program exited with $status"
fi
rm -rf "$work"
echo "compile-check $name: ok"
