#!/usr/bin/env bash
# stable.sh LIB_DIR: the plain-stable bridge's fallbacks, on stable_fallback.rs.
set -euo pipefail
lib=$1
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
env -u RUSTC_BOOTSTRAP TESSOC_BRIDGE_PROBE=found rustc --edition 2021 --error-format short \
  --extern tessoc_test_macros="$lib/libtessoc_test_macros.so" "$here/stable_fallback.rs" -o "$work/out" \
  2>"$work/stderr" && status=1
expected="stable_fallback.rs:6:12: error: first token is wrong
       note: plain note
       note: last token is here (at $here/stable_fallback.rs:6:23)
       help: plain help
stable_fallback.rs:9:1: error: proc macro panicked
error: aborting due to 2 previous errors"
got=$(sed "s#^$here/##" "$work/stderr")
if [ "$got" != "$expected" ]; then
  echo "stderr differs (< expected, > got):"
  diff <(printf '%s\n' "$expected") <(printf '%s\n' "$got") || true
  status=1
fi
exit $status
