#!/usr/bin/env bash
# run.sh HOST SAME_TOKENS: every library source file of the Rust crates that
# Debian packages (scripts/install-deps.sh installs them) goes through the
# host with every default plug-in loaded: it must exit 0 and give back the
# file's tokens as the compiler reads them. Exit 77 (skipped) when the
# packages are missing.
set -uo pipefail
host=$1
same=$2
registry=${TESSOC_CRATE_REGISTRY:-/usr/share/cargo/registry}
jobs=${TESSOC_ROUND_TRIP_JOBS:-8}

missing=()
for crate in syn serde regex-syntax nom itertools smallvec indexmap hashbrown memchr serde_json; do
  compgen -G "$registry/$crate-[0-9]*/src" >/dev/null || missing+=("$crate")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "skipped: no packaged sources of ${missing[*]} in $registry (scripts/install-deps.sh installs them)"
  exit 77
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/tessoc-round-trip.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT

# One file: expand it, then compare the tokens.
check() {
  f=$1
  out=$work/$(printf '%s' "$f" | md5sum | cut -c1-16).rs
  "$host" -o "$out" "$f" 2>"$out.err"
  status=$?
  if [ "$status" != 0 ]; then
    echo "FAIL $f: tessoc-expand exited with $status"
    sed 's/^/  | /' "$out.err" | head -20
    return 0
  fi
  if ! msg=$("$same" "$f" "$out" 2>&1); then
    echo "FAIL ${msg:0:400}"
  fi
  rm -f "$out" "$out.err"
}
export -f check
export host same work

# Every file under a crate's src/, the library sources. None is a fragment
# that only an `include!` reads (crunchy's names a file its build script
# writes, outside src/), so none is left out.
mapfile -d '' list < <(find "$registry"/*/src -name '*.rs' -print0 | sort -z)
printf '%s\0' "${list[@]}" | xargs -0 -n 8 -P "$jobs" bash -c 'for f; do check "$f"; done' _ >"$work/report"
failures=$(grep -c '^FAIL' "$work/report")
cat "$work/report"
echo "${#list[@]} files, $failures failed"
[ "$failures" = 0 ]
