#!/usr/bin/env bash
# check.sh CMAKE BUILD BINDIR PLUGINDIR INCLUDEDIR BUILT_HOST CRATE_SOURCE PLUGIN...:
# installs BUILD into a temporary prefix, checks the layout, and expands the
# example crate, which uses all four plug-ins, with the installed host and no
# option: it must find the installed plug-ins by itself and write what the
# host of the build tree writes.
set -euo pipefail
cmake=$1 build=$2 bindir=$3 plugindir=$4 includedir=$5 built_host=$6 source=$7
shift 7
prefix=$(mktemp -d "${TMPDIR:-/tmp}/tessoc-install-XXXXXX")
work=$(mktemp -d "${TMPDIR:-/tmp}/tessoc-install-crate-XXXXXX")
trap 'rm -rf "$prefix" "$work"' EXIT
fail() {
  echo "install: $*" >&2
  exit 1
}

"$cmake" --install "$build" --prefix "$prefix" >/dev/null
host="$prefix/$bindir/tessoc-expand"
[ -x "$host" ] || fail "no $bindir/tessoc-expand"
[ -f "$prefix/$includedir/tessoc_plugin.h" ] || fail "no $includedir/tessoc_plugin.h"
for p in "$@"; do
  [ -f "$prefix/$plugindir/lib$p.so" ] || fail "no $plugindir/lib$p.so"
done

# The crate reads its messages from ../messages.ftl beside src/.
mkdir "$work/src"
cp "$source" "$work/src/lib.rs"
cp "$(dirname "$source")/../messages.ftl" "$work/"
expand() {
  (cd "$work/src" && TROVEK_CRATE_NAME=tessoc_example CFG_RELEASE=1.94.0-nightly "$1" lib.rs >"$2" 2>"$work/err.txt") ||
    fail "$1 failed: $(cat "$work/err.txt")"
}
expand "$host" "$work/installed.rs"
expand "$built_host" "$work/built.rs"
if grep -q "^use tessoc_index_macros" "$work/installed.rs"; then fail "the installed host loaded no plug-in"; fi
cmp -s "$work/installed.rs" "$work/built.rs" ||
  fail "the installed host's output differs from the build tree's: $(diff "$work/built.rs" "$work/installed.rs" | head -5)"
echo "installed into $prefix; its host expanded the example crate ($(wc -l <"$work/installed.rs") lines) as the build tree's does"
