#!/usr/bin/env bash
# Installs what building and testing need on a fresh Debian machine (as root).
set -euo pipefail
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

if [ ${#need[@]} -gt 0 ]; then
  if [ "$(id -u)" != 0 ]; then
    echo "missing packages: ${need[*]} (run as root to install them)" >&2
    exit 2
  fi
  apt-get update -qq
  apt-get install -y -qq "${need[@]}" >/dev/null
fi
