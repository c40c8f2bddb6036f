#!/usr/bin/env bash
# Builds everything and runs every test: first the unit tests under
# AddressSanitizer and UndefinedBehaviorSanitizer, then the whole suite
# (unit tests and compile-check fixtures) on the Release build.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh"
jobs=$(nproc)

bash "$root/scripts/build.sh" "$root/build/asan" -DTESSOC_WERROR=ON -DTESSOC_SANITIZE=ON
(cd "$root/build/asan" && ctest --output-on-failure -j"$jobs" -LE compile-check)

bash "$root/scripts/build.sh" "$root/build/release" -DTESSOC_WERROR=ON
cd "$root/build/release" && ctest --output-on-failure -j"$jobs"
