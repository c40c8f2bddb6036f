#!/usr/bin/env bash
# tracking.sh BUILD_DIR: what the compiler records of a macro's inputs
# makes cargo rebuild a crate when they change, with the unstable APIs on:
# a changed CFG_RELEASE rebuilds a crate that uses current_tessoc_version!,
# an edited Fluent file one that uses fluent_messages!, and an edited file
# that track!() names one that uses it; an unchanged input rebuilds nothing.
# The crates are made in a temporary folder; the bridge crates are built
# into BUILD_DIR/bridge/cargo-tracking from the C++ of BUILD_DIR.
set -uo pipefail
build=$(cd "$1" && pwd)
root=$(cd "$(dirname "$0")/../.." && pwd)
export CARGO_TARGET_DIR=$build/bridge/cargo-tracking TESSOC_CMAKE_BUILD_DIR=$build RUSTC_BOOTSTRAP=1
work=$(mktemp -d "${TMPDIR:-/tmp}/tessoc-tracking.XXXXXX") || exit 1

fail() {
  echo "tracking: FAILED: $1" >&2
  [ -f "$work/cargo.out" ] && sed 's/^/  | /' "$work/cargo.out" >&2
  echo "(files kept in $work)" >&2
  exit 1
}

# crate NAME DEPS...: a binary crate depending on the given crates by path.
crate() {
  local name=$1 dep
  shift
  mkdir -p "$work/$name/src"
  {
    printf '[package]\nname = "%s"\nversion = "0.1.0"\nedition = "2021"\n\n[dependencies]\n' "$name"
    for dep in "$@"; do printf '%s = { path = "%s" }\n' "$(basename "$dep")" "$root/$dep"; done
  } >"$work/$name/Cargo.toml"
}

# build NAME EXPECT [VAR=VALUE...]: builds the crate with cargo in that
# environment; EXPECT says whether the crate itself must be compiled
# (rebuilt) or found fresh (kept); then runs it into $work/NAME.out.
build() {
  local name=$1 expect=$2
  shift 2
  env "$@" cargo build --release --offline --manifest-path "$work/$name/Cargo.toml" >"$work/cargo.out" 2>&1 ||
    fail "cargo build of $name failed"
  if grep -q "Compiling $name " "$work/cargo.out"; then
    [ "$expect" = rebuilt ] || fail "$name was rebuilt though nothing it reads changed"
  else
    [ "$expect" = kept ] || fail "$name was not rebuilt after an input changed"
  fi
  "$CARGO_TARGET_DIR/release/$name" >"$work/$name.out" 2>&1 || fail "$name failed to run"
}

expect_output() {
  grep -qxF -- "$2" "$work/$1.out" || { cat "$work/$1.out" >&2; fail "$1 printed no line \"$2\""; }
}

crate version_user bridge/tessoc_macros
cat >"$work/version_user/src/main.rs" <<'RS'
use tessoc_macros::current_tessoc_version;

struct Version {
    major: u16,
    minor: u16,
    patch: u16,
}

impl Version {
    const CURRENT: Version = current_tessoc_version!();
}

fn main() {
    let v = Version::CURRENT;
    println!("{}.{}.{}", v.major, v.minor, v.patch);
}
RS
build version_user rebuilt CFG_RELEASE=1.2.3
expect_output version_user 1.2.3
build version_user kept CFG_RELEASE=1.2.3
build version_user rebuilt CFG_RELEASE=1.2.4-nightly
expect_output version_user 1.2.4

crate fluent_user bridge/tessoc_fluent_macro tests/stubs/tessoc_errors
printf 'widgets_hello = hello\n' >"$work/fluent_user/messages.ftl"
cat >"$work/fluent_user/src/main.rs" <<'RS'
use tessoc_fluent_macro::fluent_messages;

fluent_messages! { "../messages.ftl" }

fn main() {
    print!("{DEFAULT_LOCALE_RESOURCE}");
    println!("{:?}", fluent_generated::widgets_hello);
}
RS
build fluent_user rebuilt TROVEK_CRATE_NAME=tessoc_widgets
expect_output fluent_user "widgets_hello = hello"
build fluent_user kept TROVEK_CRATE_NAME=tessoc_widgets
printf 'widgets_hello = hello again\n' >"$work/fluent_user/messages.ftl"
build fluent_user rebuilt TROVEK_CRATE_NAME=tessoc_widgets
expect_output fluent_user "widgets_hello = hello again"

# A path recorded by the macro and read by nothing else.
crate track_user bridge/tessoc_test_macros
printf 'one\n' >"$work/track_user/input.txt"
cat >"$work/track_user/src/main.rs" <<RS
tessoc_test_macros::track!("$work/track_user/input.txt");

fn main() {}
RS
build track_user rebuilt
build track_user kept
printf 'two\n' >"$work/track_user/input.txt"
build track_user rebuilt

rm -rf "$work"
echo "tracking: ok"
