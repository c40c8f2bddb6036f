#!/usr/bin/env bash
# check_bridge.sh FIXTURE.rs BRIDGE_DIR HOST STUB_OUT_DIR PLUGIN_MAP TOKEN_DIFF|- [VARIANT]
#
# Builds a compile-check fixture with rustc itself, its macros taken from
# the proc-macro crates of bridge/ (BRIDGE_DIR/libNAME.so), and checks what
# check.sh checks of the reference host: a positive fixture compiles and
# runs, a negative one fails with the expected messages at the expected
# line:column, a fixture that rustc must reject is rejected with the
# expected text. Then, for a fixture that the host expands, the compiler's
# own expansion (-Zunpretty=expanded) and the host's (HOST with the
# plug-ins of PLUGIN_MAP, "name=path|...") must hold the same tokens:
# TOKEN_DIFF compares them, the host's output first put through the same
# -Zunpretty=expanded (with no macros of ours), so that what the compiler
# adds to any crate (the prelude, its built-in macros and derives) is on
# both sides. tests/README.md describes the header lines.
#
# rustc runs with RUSTC_BOOTSTRAP=1, as the crates that use these macros are
# built, so that the bridge uses the compiler's tracked environment and
# diagnostics (and -Zunpretty is allowed).
set -uo pipefail
fixture=$1
bridge_dir=$2
host=$3
stub_out=$4
plugin_map=$5
token_diff=$6
variant=${7:-}
rustc=${RUSTC:-rustc}
harness="bridge-check"
. "$(dirname "${BASH_SOURCE[0]}")/fixture_headers.sh"
fixture_name

# The compiler's words for a panicking macro do not name the macro; the
# reference host's do. This is the one place where an expected message is
# rewritten for rustc.
rustc_message() {
  case $1 in
    "proc-macro derive \`"*"\` panicked") echo "proc-macro derive panicked" ;;
    "custom attribute \`"*"\` panicked") echo "custom attribute panicked" ;;
    "proc macro \`"*"\` panicked") echo "proc macro panicked" ;;
    *) echo "$1" ;;
  esac
}

# Fixtures whose errors the compiler reports in its own words, looked for
# instead of the fixture's: NAME='MESSAGE|...' and, in compiler_locations,
# NAME='LINE:COL|...' (none there: locations not checked).
# - serialize_syntax_error: the item is not Rust; the compiler's parser
#   rejects it before any macro sees it.
# - host_cfg_errors: the compiler evaluates the same malformed `cfg`s
#   itself; the host words them as the compiler's earlier `cfg` parser did
#   (at the predicate's fault), the compiler now as "malformed `cfg`
#   attribute input" at the whole attribute, the fault in a label, which
#   the host's reports do not have.
declare -A compiler_errors=(
  [serialize_syntax_error]='expected `,`, or `}`, found `b`|expected expression, found `,`'
  [host_cfg_errors]='invalid predicate `feature`|malformed `cfg` attribute input'
)
declare -A compiler_locations=(
  [host_cfg_errors]='12:12|14:5|16:5'
)
# The compiler's errors may carry a code (`error[E0537]: ...`), the host's
# never do: an `error:` line is looked for with or without one.

command -v "$rustc" >/dev/null 2>&1 || fail "no Rust compiler ($rustc) found"
[ -x "$host" ] || fail "tessoc-expand not built at $host"
[ "$token_diff" = - ] || [ -x "$token_diff" ] || fail "tessoc-token-diff not built at $token_diff"

read_headers
read_plugin_map "$plugin_map"

# What the host takes as --env and from its own environment, rustc takes
# from its process environment (the bridge reads the tracked environment,
# which falls back to it).
env_cmd=(env "${host_unsets[@]}" RUSTC_BOOTSTRAP=1 "${host_sets[@]}" "${envs[@]}" "${rustc_envs[@]}")

stub_crate_args
bridge_args=()
for p in $plugins; do
  [ -f "$bridge_dir/lib$p.so" ] || fail "bridge crate $p not built at $bridge_dir/lib$p.so"
  bridge_args+=(--extern "$p=$bridge_dir/lib$p.so")
done

work=$(mktemp -d "${TMPDIR:-/tmp}/tessoc-bc-$name.XXXXXX") || fail "cannot make a temporary directory"
base=("${env_cmd[@]}" "$rustc" --edition 2021 --crate-type "$crate_type" --crate-name "fixture_$name"
      "${stub_args[@]}" "${rustc_flags[@]}")
compile=("${base[@]}" "${bridge_args[@]}" "$fixture" -o "$work/program")

"${compile[@]}" >"$work/rustc.out" 2>&1
status=$?

# Adds a problem for each text of "$@" that rustc's output lacks.
look_for() {
  local t
  for t in "$@"; do
    grep -qF -- "$t" "$work/rustc.out" || problems+=("no \"$t\" in rustc's output")
  done
}
# Fails with the problems found, showing rustc's output, or passes as $1.
judge() {
  if [ ${#problems[@]} -gt 0 ]; then
    show "${compile[*]}" "$work/rustc.out"
    fail "$(printf '%s; ' "${problems[@]}")"
  fi
  pass "$1"
}

if [ -n "${compiler_errors[$name]:-}" ]; then
  IFS='|' read -ra expect_errors <<< "${compiler_errors[$name]}"
  IFS='|' read -ra expect_locations <<< "${compiler_locations[$name]:-}"
  expect_stderr=()
fi
if [ $negative = 1 ]; then
  problems=()
  [ "$status" != 0 ] || problems+=("rustc compiled it")
  sed -E 's/^error\[E[0-9]+\]: /error: /' "$work/rustc.out" >"$work/rustc_uncoded.out"
  for m in "${expect_errors[@]}"; do
    m=$(rustc_message "$m")
    grep -qxF "error: $m" "$work/rustc_uncoded.out" || problems+=("no \"error: $m\" in rustc's output")
  done
  for l in "${expect_locations[@]}"; do
    grep -qE "^ *--> .*$(basename "$fixture"):$l\$" "$work/rustc.out" || problems+=("no location $l in rustc's output")
  done
  look_for "${expect_stderr[@]}"
  judge "expected errors reported"
fi

if [ ${#expect_rustc_errors[@]} -gt 0 ]; then
  problems=()
  if [ "$status" = 0 ]; then problems+=("rustc compiled it"); else look_for "${expect_rustc_errors[@]}"; fi
  # Not compared: where the compiler rejects a crate, it prints no
  # expansion of it.
  judge "rustc rejects it as expected"
fi

if [ "$status" != 0 ]; then
  show "${compile[*]}" "$work/rustc.out"
  fail "rustc does not compile it"
fi
if [ "$crate_type" = bin ]; then
  timeout 60 "$work/program" >"$work/run.out" 2>&1
  status=$?
  if [ "$status" != 0 ]; then
    show "$work/program" "$work/run.out"
    fail "the program exited with $status"
  fi
fi

# The same tokens as the reference host's expansion, unless the fixture is
# one that only the compiler can expand (TOKEN_DIFF "-").
if [ "$token_diff" = - ]; then
  pass "not compared with the host"
fi
expand_a=("${base[@]}" -Zunpretty=expanded "${bridge_args[@]}" "$fixture")
"${expand_a[@]}" >"$work/rustc_expanded.rs" 2>"$work/expand_a.err" || {
  show "${expand_a[*]}" "$work/expand_a.err"
  fail "rustc -Zunpretty=expanded failed"
}
# The host's expansion placed as check.sh places it.
place_data_files "$work/host"
host_command "$host" "$src_dir/expanded.rs"
diff_cmd=("$token_diff" "${plugin_args[@]}")
env "${host_unsets[@]}" "${host_sets[@]}" "${host_cmd[@]}" >/dev/null 2>"$work/host.err" || {
  show "${host_cmd[*]}" "$work/host.err"
  fail "tessoc-expand failed"
}
expand_b=("${base[@]}" -Zunpretty=expanded "$src_dir/expanded.rs")
"${expand_b[@]}" >"$work/host_expanded.rs" 2>"$work/expand_b.err" || {
  show "${expand_b[*]}" "$work/expand_b.err"
  fail "rustc -Zunpretty=expanded of the host's expansion failed"
}
diff_cmd+=("$work/rustc_expanded.rs" "$work/host_expanded.rs")
if ! "${diff_cmd[@]}" >"$work/diff.out" 2>&1; then
  show "${diff_cmd[*]}" "$work/diff.out"
  fail "rustc's expansion and the host's differ"
fi
pass
