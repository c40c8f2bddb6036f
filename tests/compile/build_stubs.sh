#!/usr/bin/env bash
# build_stubs.sh STUBS_DIR OUT_DIR: compiles every stub crate STUBS_DIR/NAME/lib.rs
# to OUT_DIR/libNAME.rlib. A stub names the stubs it uses in a line
# `//! stub-deps: a b`; those are built first and passed with --extern.
# A stub with the line `//! stub-crate-type: proc-macro` is built as a
# procedural-macro crate, OUT_DIR/libNAME.so.
set -uo pipefail
stubs=$1
out=$2
rustc=${RUSTC:-rustc}
if ! command -v "$rustc" >/dev/null 2>&1; then
  echo "compile-check: no Rust compiler ($rustc) found; run scripts/install-deps.sh (installs Debian's rustc)" >&2
  exit 1
fi
mkdir -p "$out"

declare -A state  # "" unbuilt, "busy" being built, "done"
build() {
  local name=$1 src="$stubs/$1/lib.rs"
  [ "${state[$name]:-}" = done ] && return 0
  if [ "${state[$name]:-}" = busy ]; then echo "compile-check: stub dependency cycle at $name" >&2; return 1; fi
  if [ ! -f "$src" ]; then echo "compile-check: no stub crate $name ($src)" >&2; return 1; fi
  state[$name]=busy
  local d deps externs=() type ext=rlib
  deps=$(sed -n 's#^//! stub-deps:##p' "$src")
  type=$(sed -n 's#^//! stub-crate-type: *##p' "$src")
  type=${type:-rlib}
  if [ "$type" = proc-macro ]; then
    ext=so
    externs+=(--extern proc_macro)
  fi
  for d in $deps; do
    build "$d" || return 1
    externs+=(--extern "$d=$(artifact "$d")")
  done
  local target="$out/lib$name.$ext"
  local cmd=("$rustc" --edition 2021 --crate-type "$type" --crate-name "$name" -L "$out" "${externs[@]}"
             "$src" -o "$target.tmp.$$")
  local log
  if ! log=$("${cmd[@]}" 2>&1); then
    echo "compile-check: stub crate $name failed to compile" >&2
    echo "\$ ${cmd[*]}" >&2
    echo "$log" >&2
    rm -f "$target.tmp.$$"
    return 1
  fi
  mv -f "$target.tmp.$$" "$target"
  state[$name]=done
}
artifact() { if [ -f "$out/lib$1.so" ]; then echo "$out/lib$1.so"; else echo "$out/lib$1.rlib"; fi; }

status=0
for dir in "$stubs"/*/; do
  name=$(basename "$dir")
  build "$name" || status=1
done
[ $status = 0 ] && echo "compile-check: stub crates built in $out"
exit $status
