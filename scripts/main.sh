#!/usr/bin/env bash
# Builds the plug-ins and the reference host, then expands the example crate:
# the expanded source on stdout, diagnostics (and the build's progress) on stderr.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh" >&2
bash "$root/scripts/build.sh" "$root/build/release" -DTESSOC_TESTS=OFF >&2
# The example reads the compiler version that a build passes in CFG_RELEASE,
# and its diagnostics and messages the crate name that a build passes in
# TROVEK_CRATE_NAME; its header lines give the compile check the same values.
CFG_RELEASE="${CFG_RELEASE:-1.94.0-nightly}" TROVEK_CRATE_NAME="${TROVEK_CRATE_NAME:-tessoc_example}" \
  exec "$root/build/release/host/tessoc-expand" "$root/examples/crate/src/lib.rs"
