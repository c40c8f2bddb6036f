#!/usr/bin/env bash
# Builds everything and runs every test: first the unit tests under
# AddressSanitizer and UndefinedBehaviorSanitizer, then a short run of every
# fuzz target (clang, both sanitizers), then the whole suite (unit tests and
# compile-check fixtures) on the Release build.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh"
jobs=$(nproc)

bash "$root/scripts/build.sh" "$root/build/asan" -DTESSOC_WERROR=ON -DTESSOC_SANITIZE=ON
(cd "$root/build/asan" && ctest --output-on-failure -j"$jobs" -LE compile-check)

# Each fuzz target for a bounded time, all at once; longer runs: README.
bash "$root/scripts/fuzz.sh" -t "${TESSOC_FUZZ_SECONDS:-25}" -b "$root/build/fuzz"

bash "$root/scripts/build.sh" "$root/build/release" -DTESSOC_WERROR=ON
cd "$root/build/release" && ctest --output-on-failure -j"$jobs"
