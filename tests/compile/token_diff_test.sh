#!/usr/bin/env bash
# token_diff_test.sh TOKEN_DIFF PLUGIN: tessoc-token-diff on pairs of small
# sources, with PLUGIN (tessoc_macros) loaded: what each rule leaves out
# compares equal, a difference anywhere else is reported at its place.
set -uo pipefail
tool=$1
plugin=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/tessoc-token-diff.XXXXXX") || exit 1
failures=0

# case NAME SAME|DIFFERENT A B
case_() {
  printf '%s\n' "$3" >"$work/a.rs"
  printf '%s\n' "$4" >"$work/b.rs"
  "$tool" --plugin "$plugin" "$work/a.rs" "$work/b.rs" >"$work/out" 2>&1
  local status=$?
  local want=0
  [ "$2" = different ] && want=1
  if [ $status != $want ]; then
    echo "case $1: exit status $status, expected $want" >&2
    sed 's/^/  | /' "$work/out" >&2
    failures=$((failures + 1))
  fi
}

case_ plugin_import same 'use tessoc_macros::{Encodable, Decodable}; pub use ::tessoc_macros::X; fn f() {}' 'fn f() {}'
case_ plugin_import_in_module same 'mod m { #[allow(unused)] use tessoc_macros::symbols; }' 'mod m { }'
case_ other_import different 'use std::fmt; fn f() {}' 'fn f() {}'
case_ helper_attribute same 'struct S { #[stable_hasher(ignore)] a: u8, #[primary_span] b: u8 }' 'struct S { a: u8, b: u8 }'
case_ other_attribute different 'struct S { #[serde(skip)] a: u8 }' 'struct S { a: u8 }'
case_ builtin_derive_impl same '#[automatically_derived] impl ::core::clone::Clone for S { fn clone(&self) -> S { *self } } struct S;' 'struct S;'
case_ builtin_derive_not_impl different '#[automatically_derived] struct T; struct S;' 'struct S;'
case_ test_descriptor same '#[rustc_test_marker = "t"] #[doc(hidden)] pub const t: test::TestDescAndFn = x(1, 2); fn t() {}' 'fn t() {}'
case_ string_spelling same 'const A: &str = "it'"'"'s \u{e9}"; const B: &[u8] = b"\x41";' 'const A: &str = r"it'"'"'s é"; const B: &[u8] = br"A";'
case_ string_kind different 'const A: &[u8] = b"x";' 'const A: &str = "x";'
case_ string_value different 'const A: &str = "x";' 'const A: &str = "y";'
case_ layout_and_comments same 'fn f ( ) -> u8 { 1 } // one' $'/* two */ fn f()\n    -> u8 {\n1 }'
case_ integer different 'fn f() -> u8 { 1 }' 'fn f() -> u8 { 2 }'
case_ delimiter different 'fn f() { (a) }' 'fn f() { [a] }'
case_ raw_identifier different 'fn r#f() {}' 'fn f() {}'
case_ shorter different 'fn f() {} fn g() {}' 'fn f() {}'

# A difference names its place in both files.
printf 'fn f() {\n    1\n}\n' >"$work/a.rs"
printf 'fn f() {\n    2\n}\n' >"$work/b.rs"
"$tool" "$work/a.rs" "$work/b.rs" >"$work/out" 2>&1
if ! grep -qF "$work/a.rs:2:5" "$work/out" || ! grep -qF "$work/b.rs:2:5" "$work/out"; then
  echo "case place: no a.rs:2:5 and b.rs:2:5 in the report" >&2
  sed 's/^/  | /' "$work/out" >&2
  failures=$((failures + 1))
fi

rm -rf "$work"
[ $failures = 0 ] && echo "token diff: ok"
[ $failures = 0 ]
