#!/usr/bin/env bash
# Builds everything and runs every test: first the unit tests under
# AddressSanitizer and UndefinedBehaviorSanitizer, then a short run of every
# fuzz target (clang, both sanitizers), then the whole suite (unit tests and
# compile-check fixtures) on the Release build.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh"
jobs=$(nproc)

# Optional checks that cannot run here skip themselves and leave their
# reason in skipped/ of the build directory; listed at the end.
rm -rf "$root/build/asan/skipped" "$root/build/release/skipped"

bash "$root/scripts/build.sh" "$root/build/asan" -DTESSOC_WERROR=ON -DTESSOC_SANITIZE=ON -DTESSOC_TESTS=ON
(cd "$root/build/asan" && ctest --output-on-failure -j"$jobs" -LE compile-check)
# Every compile-check fixture expanded by the sanitizer build (no rustc, so
# the stub crates are not needed).
(cd "$root/build/asan" && TESSOC_EXPAND_ONLY=1 ctest --output-on-failure -j"$jobs" -L compile-check \
  -E '^compile-check/stubs$' -FA '.*')

# Each fuzz target for a bounded time, all at once; longer runs: README.
# Building the targets, replaying the committed seeds and the start-up checks
# are fatal. What the short random runs find is printed with its input and
# reproduction command but does not fail the run, so that the outcome of a
# commit's CI does not depend on luck; TESSOC_FUZZ_STRICT=1 makes it fatal.
fuzz_flags=(-a)
[ "${TESSOC_FUZZ_STRICT:-0}" = 1 ] && fuzz_flags=()
bash "$root/scripts/fuzz.sh" "${fuzz_flags[@]}" -t "${TESSOC_FUZZ_SECONDS:-25}" -b "$root/build/fuzz"

# Tests on explicitly: this directory may have been configured without them.
bash "$root/scripts/build.sh" "$root/build/release" -DTESSOC_WERROR=ON -DTESSOC_TESTS=ON
(cd "$root/build/release" && ctest --output-on-failure -j"$jobs")

skipped=$(cat "$root"/build/{asan,release}/skipped/* 2>/dev/null | sort -u || true)
if [ -n "$skipped" ]; then
  echo "optional checks skipped:"
  sed 's/^/  /' <<<"$skipped"
fi
