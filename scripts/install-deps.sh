#!/usr/bin/env bash
# Installs what building and testing need on a fresh Debian machine (as root).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
need=()
command -v cmake >/dev/null || need+=(cmake)
command -v g++ >/dev/null || need+=(g++)
command -v make >/dev/null || need+=(make)
[ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev googletest)
# The compile-check tests build generated code with a real Rust compiler.
command -v rustc >/dev/null || need+=(rustc)
# The proc-macro bridge and the example crate build with cargo.
command -v cargo >/dev/null || need+=(cargo)
# The fuzz smoke step of test.sh builds libFuzzer targets with clang.
command -v clang++ >/dev/null || need+=(clang)
compgen -G "/usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a" >/dev/null || need+=(libclang-rt-dev)
# The host's round trip over real code reads the sources of packaged crates.
for crate in syn serde regex-syntax nom itertools smallvec indexmap hashbrown memchr serde-json; do
  dpkg -s "librust-$crate-dev" >/dev/null 2>&1 || need+=("librust-$crate-dev")
done

# Optional: the differential test of the Fluent parser runs the reference
# parser on Node.js, and is skipped without it.
want=()
command -v node >/dev/null || want+=(nodejs)
command -v npm >/dev/null || want+=(npm)

if [ ${#need[@]} -gt 0 ] || [ ${#want[@]} -gt 0 ]; then
  if [ "$(id -u)" != 0 ]; then
    if [ ${#want[@]} -gt 0 ]; then
      echo "missing optional packages: ${want[*]} (run as root to install them)" >&2
    fi
    if [ ${#need[@]} -gt 0 ]; then
      echo "missing packages: ${need[*]} (run as root to install them)" >&2
      exit 2
    fi
  else
    apt-get update -qq
    [ ${#need[@]} -eq 0 ] || apt-get install -y -qq "${need[@]}" >/dev/null
    if [ ${#want[@]} -gt 0 ] && ! apt-get install -y -qq "${want[@]}" >/dev/null; then
      echo "install-deps: could not install ${want[*]}; the Fluent differential test will be skipped" >&2
    fi
  fi
fi

# The reference parser at its pinned version, into build/node (git-ignored).
oracle="$root/platform/fluent/tests/differential/oracle/package.json"
pinned=$(sed -n 's|.*"@fluent/syntax": *"\([^"]*\)".*|\1|p' "$oracle")
found=$(sed -n 's|^  "version": *"\([^"]*\)".*|\1|p' "$root/build/node/node_modules/@fluent/syntax/package.json" 2>/dev/null || true)
if [ "$found" != "$pinned" ] && command -v npm >/dev/null; then
  mkdir -p "$root/build/node"
  cp "$oracle" "$root/build/node/package.json"
  if ! npm install --prefix "$root/build/node" --no-audit --no-fund --loglevel=error >/dev/null; then
    echo "install-deps: npm could not install @fluent/syntax $pinned; the Fluent differential test will be skipped" >&2
  fi
fi
