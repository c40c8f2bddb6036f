#!/usr/bin/env bash
# Builds the example crate with cargo, as a Rust user would: its macros come
# from the proc-macro crates of bridge/, whose build scripts build the C++
# plug-ins (on first use, into the crate's target directory), and runs its
# tests, those that its diagnostic derive generates included. The settings a
# compiler's build passes (CFG_RELEASE, TROVEK_CRATE_NAME, RUSTC_BOOTSTRAP=1)
# are in examples/crate/.cargo/config.toml, read from that folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh" >&2
cd "$root/examples/crate"
cargo build --release --offline
exec cargo test --release --offline
