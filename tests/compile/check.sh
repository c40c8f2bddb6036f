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
harness="compile-check"
. "$(dirname "${BASH_SOURCE[0]}")/fixture_headers.sh"
fixture_name

if ! command -v "$rustc" >/dev/null 2>&1; then
  fail "no Rust compiler ($rustc) found; run scripts/install-deps.sh (installs Debian's rustc)"
fi
[ -x "$host" ] || fail "tessoc-expand not built at $host"

read_headers
case $crate_type in bin|lib) ;; *) fail "crate-type must be bin or lib, not $crate_type" ;; esac
read_plugin_map "$plugin_map"

work=$(mktemp -d "${TMPDIR:-/tmp}/tessoc-cc-$name.XXXXXX") || fail "cannot make a temporary directory"

# Files the expansion reads at compile time (include_str!) sit beside it.
place_data_files "$work"
expanded=$src_dir/expanded.rs
host_command "$host" "$expanded"
expand=("${host_cmd[@]}")
[ ${#host_envs[@]} -gt 0 ] && expand=(env "${host_unsets[@]}" "${host_sets[@]}" "${expand[@]}")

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
  pass "expected errors reported"
fi

if [ "$status" != 0 ]; then
  show "${expand[*]}" "$work/expand.err"
  fail "tessoc-expand exited with $status"
fi

# TESSOC_EXPAND_ONLY=1 (the sanitizer run): the expansion is the subject;
# rustc is not run.
if [ "${TESSOC_EXPAND_ONLY:-0}" = 1 ]; then
  pass "expanded; not compiled"
fi

stub_crate_args
compile=("$rustc" --edition 2021 --crate-type "$crate_type" --crate-name "fixture_$name" "${stub_args[@]}")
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
  pass "rustc rejects it as expected"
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
  pass "library compiles"
fi

timeout 60 "$work/program" >"$work/run.out" 2>&1
status=$?
if [ "$status" != 0 ]; then
  show "$work/program" "$work/run.out"
  fail "the program exited with $status"
fi
pass
