#!/usr/bin/env bash
# index_check.sh FIXTURE.rs HOST STUB_OUT_DIR PLUGIN_MAP ATTR_STUB_DIR
#
# Runs the shared compile-check (tests/compile/check.sh) on an index-type
# fixture, adding what these fixtures need beyond it, from header lines:
#   // rustc-env: NAME=VALUE        set for the fixture's rustc (repeatable)
#   // rustc-flags: FLAGS           extra rustc arguments, split like shell words
#   // expect-rustc-error: TEXT     negative: the expansion must not compile and
#                                   rustc's output must contain TEXT (repeatable)
# The host's layout and lint attributes come from the proc-macro stub built
# in ATTR_STUB_DIR, which the fixture's rustc searches.
set -uo pipefail
fixture=$1
host=$2
stub_out=$3
plugin_map=$4
attr_dir=$5
here=$(cd "$(dirname "$0")" && pwd)
check=$here/../../../tests/compile/check.sh
name=$(basename "$fixture" .rs)
real_rustc=${RUSTC:-rustc}

directive() { sed -n "s#^// $1: *##p" "$fixture"; }
mapfile -t envs < <(directive rustc-env)
flags=$(directive rustc-flags)
mapfile -t expect_errors < <(directive expect-rustc-error)

work=$(mktemp -d "${TMPDIR:-/tmp}/tessoc-index-$name.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT

# check.sh calls $RUSTC with its own arguments; this wrapper adds ours.
{
  echo '#!/usr/bin/env bash'
  for e in "${envs[@]}"; do printf 'export %q\n' "$e"; done
  printf 'exec %q -L %q' "$real_rustc" "$attr_dir"
  eval "set -- $flags"
  for f in "$@"; do printf ' %q' "$f"; done
  echo ' "$@"'
} >"$work/rustc"
chmod +x "$work/rustc"

if [ ${#expect_errors[@]} -eq 0 ]; then
  RUSTC=$work/rustc bash "$check" "$fixture" "$host" "$stub_out" "$plugin_map"
  exit $?
fi

# check.sh keeps its files when rustc fails; here that is the expected case.
mkdir -p "$work/tmp"
TMPDIR=$work/tmp RUSTC=$work/rustc bash "$check" "$fixture" "$host" "$stub_out" "$plugin_map" >"$work/out" 2>&1
status=$?
problems=()
[ $status != 0 ] || problems+=("the expansion compiled")
grep -qF "FAILED: the expansion does not compile" "$work/out" || problems+=("it did not fail in rustc")
for m in "${expect_errors[@]}"; do
  grep -qF -- "$m" "$work/out" || problems+=("no \"$m\" in rustc's output")
done
if [ ${#problems[@]} -gt 0 ]; then
  cat "$work/out" >&2
  echo "compile-check $name: FAILED: $(printf '%s; ' "${problems[@]}")" >&2
  exit 1
fi
echo "compile-check $name: ok (rustc rejects it as expected)"
