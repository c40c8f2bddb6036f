#!/usr/bin/env bash
# Builds the plug-ins and the reference host, then expands the example crate.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh" "$root/build/release" -DTESSOC_TESTS=OFF
if [ -x "$root/build/release/host/tessoc-expand" ]; then
  # The example reads the compiler version that a build passes in CFG_RELEASE.
  CFG_RELEASE="${CFG_RELEASE:-1.94.0-nightly}" "$root/build/release/host/tessoc-expand" "$root/examples/crate/src/lib.rs"
else
  "$root/build/release/platform/tokens/tessoc-lex" "$root/examples/crate/src/lib.rs"
fi
