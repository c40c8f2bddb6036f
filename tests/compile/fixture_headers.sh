# shellcheck shell=bash
# fixture_headers.sh: sourced by check.sh and check_bridge.sh, which set
# fixture, variant, stub_out and harness (the first word of their messages).
# Reads a fixture's header lines (tests/README.md), one function per concern,
# each saying at its top what it sets; fail, show and pass report the
# outcome. A new header line is read here.

# Sets name: the fixture's file name, or its crate's folder for a
# crate's src/lib.rs, with the variant after it.
fixture_name() {
  name=$(basename "$fixture" .rs)
  [ "$name" = lib ] && [ "$(basename "$(dirname "$fixture")")" = src ] && name=$(basename "$(dirname "$(dirname "$fixture")")")
  name=$name${variant:+_$variant}
}

# Reports a failure, naming the files kept for a look, and exits 1.
fail() {
  echo "$harness $name: FAILED: $1" >&2
  [ -n "${work:-}" ] && echo "(files kept in $work)" >&2
  exit 1
}

# Prints a command and its captured output for the failure report.
show() {
  echo "\$ $1" >&2
  [ -f "$2" ] && sed 's/^/  | /' "$2" >&2
}

# Removes the files and exits 0, saying how the fixture passed ($1, if
# given).
pass() {
  rm -rf "$work"
  echo "$harness $name: ok${1:+ ($1)}"
  exit 0
}

# Prints the values of the header line `// $1: VALUE`, one a line.
# (A fixture with CRLF line ends has its header lines read without the CR.)
directive() { sed -n "s#^// $1: *##p" "$fixture" | tr -d '\r'; }

# Sets plugins, stubs, envs (with the variant's), expect_errors,
# expect_locations, expect_stderr, expect_exit, rustc_envs, rustc_flags
# (with the cfgs), expect_rustc_errors, host_envs, host_unsets, host_sets,
# cfgs, data_files, crate_type and negative.
read_headers() {
  local k e c variant_env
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
  # The host's own process environment: NAME=VALUE sets, -NAME unsets
  # (env's -u options go before its settings).
  mapfile -t host_envs < <(directive host-env)
  host_unsets=() host_sets=()
  for e in "${host_envs[@]}"; do
    if [ "${e#-}" != "$e" ]; then host_unsets+=(-u "${e#-}"); else host_sets+=("$e"); fi
  done
  # `// cfg: feature="x"`: the same --cfg for the host and for rustc.
  mapfile -t cfgs < <(directive cfg)
  for c in "${cfgs[@]}"; do rustc_flags+=(--cfg "$c"); done
  mapfile -t data_files < <(directive data)
  crate_type=$(directive crate-type)
  crate_type=${crate_type:-bin}
  negative=0
  if [ ${#expect_errors[@]} -gt 0 ] || [ ${#expect_locations[@]} -gt 0 ] || [ -n "$expect_exit" ]; then negative=1; fi
  [ -z "$expect_exit" ] && expect_exit=$([ $negative = 1 ] && echo 1 || echo 0)
}

# Sets plugin_path (crate name -> file) from the map "name=path|...", and
# plugins to all of them where the fixture names none.
read_plugin_map() {
  local e entries
  declare -gA plugin_path
  IFS='|' read -ra entries <<< "$1"
  for e in "${entries[@]}"; do [ -n "$e" ] && plugin_path[${e%%=*}]=${e#*=}; done
  [ -z "$plugins" ] && plugins="${!plugin_path[*]}"
}

# Sets stub_args: rustc's -L and --extern for the stub crates in stub_out
# (all of them where the fixture names none).
stub_crate_args() {
  local f b s
  if [ -z "$stubs" ]; then
    for f in "$stub_out"/lib*.rlib "$stub_out"/lib*.so; do
      [ -e "$f" ] || continue
      b=$(basename "$f")
      b=${b%.*}
      stubs+=" ${b#lib}"
    done
  fi
  stub_args=(-L "$stub_out")
  for s in $stubs; do
    if [ -f "$stub_out/lib$s.so" ]; then
      stub_args+=(--extern "$s=$stub_out/lib$s.so")
    elif [ -f "$stub_out/lib$s.rlib" ]; then
      stub_args+=(--extern "$s=$stub_out/lib$s.rlib")
    else
      fail "stub crate $s is not built in $stub_out (is it under tests/stubs/?)"
    fi
  done
}

# Sets src_dir: the folder below $1 for the host's expansion, with the data
# files copied beside it as they are beside the fixture. A data file above
# the source (`../messages.ftl`) puts it that many folders down, so that the
# file's copy stays inside $1.
place_data_files() {
  local d up rest
  src_dir=$1
  for d in "${data_files[@]}"; do
    up=$1 rest=$d
    while [ "${rest#../}" != "$rest" ]; do rest=${rest#../}; up+=/src; done
    [ ${#up} -gt ${#src_dir} ] && src_dir=$up
  done
  mkdir -p "$src_dir" || fail "cannot make $src_dir"
  for d in "${data_files[@]}"; do
    [ -f "$(dirname "$fixture")/$d" ] || fail "data file $d not found beside the fixture"
    mkdir -p "$src_dir/$(dirname "$d")" && cp "$(dirname "$fixture")/$d" "$src_dir/$d" || fail "cannot copy data file $d"
  done
}

# Sets plugin_args, the --plugin options of the fixture's plug-ins, and
# host_cmd: tessoc-expand ($1) with them and the fixture's --env and --cfg,
# writing the expansion to $2.
host_command() {
  local p e c
  plugin_args=()
  for p in $plugins; do
    [ -n "${plugin_path[$p]:-}" ] || fail "plug-in $p is not built (known: ${!plugin_path[*]})"
    [ -f "${plugin_path[$p]}" ] || fail "plug-in $p missing at ${plugin_path[$p]}"
    plugin_args+=(--plugin "${plugin_path[$p]}")
  done
  host_cmd=("$1" --no-default-plugins "${plugin_args[@]}")
  for e in "${envs[@]}"; do host_cmd+=(--env "$e"); done
  for c in "${cfgs[@]}"; do host_cmd+=(--cfg "$c"); done
  host_cmd+=(-o "$2" "$fixture")
}
