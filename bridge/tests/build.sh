#!/usr/bin/env bash
# build.sh BUILD_DIR: builds the bridge crates (the test plug-in's too) with
# cargo, reusing the C++ of BUILD_DIR, twice: with the unstable proc_macro
# APIs (RUSTC_BOOTSTRAP=1) into BUILD_DIR/bridge/cargo, and on plain stable
# into BUILD_DIR/bridge/cargo-stable. The libraries are then
# .../release/lib<crate>.so.
set -euo pipefail
build=$(cd "$1" && pwd)
bridge=$(cd "$(dirname "$0")/.." && pwd)
export TESSOC_CMAKE_BUILD_DIR=$build
RUSTC_BOOTSTRAP=1 CARGO_TARGET_DIR=$build/bridge/cargo \
  cargo build --release --offline --quiet --workspace --manifest-path "$bridge/Cargo.toml"
env -u RUSTC_BOOTSTRAP CARGO_TARGET_DIR=$build/bridge/cargo-stable \
  cargo build --release --offline --quiet --workspace --manifest-path "$bridge/Cargo.toml"
