#!/usr/bin/env bash
# fuzz.sh [-t SECONDS] [-j JOBS] [-b BUILD_DIR] [TARGET...]
#
# Builds the libFuzzer targets with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer on) and runs each for SECONDS (default 60),
# JOBS at a time (default: one per target, at most the number of cores).
# Without TARGET every target runs. Each target grows its corpus in
# BUILD_DIR/corpus/NAME, starting from the committed seeds in fuzz/corpus/;
# crashes go to BUILD_DIR/artifacts/NAME/. Prints one line per target and
# exits 1 if any target found a crash, a hang or a leak.
#
# Reproduce a crash: BUILD_DIR/fuzz/NAME ARTIFACT
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=60
jobs=0
build="$root/build/fuzz"
while getopts "t:j:b:" opt; do
  case $opt in
    t) seconds=$OPTARG ;;
    j) jobs=$OPTARG ;;
    b) build=$OPTARG ;;
    *) echo "usage: $0 [-t SECONDS] [-j JOBS] [-b BUILD_DIR] [TARGET...]" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))

all=(fuzz_lex fuzz_parse_derive fuzz_parse_impl fuzz_parse_type fuzz_parse_expr fuzz_parse_attr fuzz_parse_misc
     fuzz_fluent fuzz_codec fuzz_plugins fuzz_host)
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=("${all[@]}")

cmake -C "$root/fuzz/config.cmake" -S "$root" -B "$build" -DTESSOC_WERROR=ON >/dev/null
cmake --build "$build" --target "${targets[@]}" -j"$(nproc)" >"$build/build.log" 2>&1 || {
  tail -n 50 "$build/build.log"
  echo "fuzz build failed (log: $build/build.log)" >&2
  exit 1
}

# Seeds, dictionary and input size per target.
seeds_of() { case $1 in fuzz_*) echo "${1#fuzz_}" ;; esac; }
dict_of() {
  case $1 in
    fuzz_codec) ;;
    fuzz_fluent) echo "$root/fuzz/dict/fluent.dict" ;;
    fuzz_plugins | fuzz_host) cat "$root/fuzz/dict/rust.dict" "$root/fuzz/dict/macros.dict" >"$build/$1.dict"
                              echo "$build/$1.dict" ;;
    *) echo "$root/fuzz/dict/rust.dict" ;;
  esac
}
max_len_of() {
  case $1 in
    fuzz_lex | fuzz_host | fuzz_plugins) echo 16384 ;;
    *) echo 4096 ;;
  esac
}

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

run_one() {
  local t=$1 log="$build/logs/$1.log"
  local corpus="$build/corpus/$t" art="$build/artifacts/$t/"
  rm -rf "$art"
  mkdir -p "$corpus" "$art"
  local dict args=()
  dict=$(dict_of "$t")
  [ -z "$dict" ] || args+=(-dict="$dict")
  local start end rc=0 TIMEFORMAT='%U %S'
  start=$(date +%s.%N)
  { time "$build/fuzz/$t" "$corpus" "$root/fuzz/corpus/$(seeds_of "$t")" "${args[@]}" -max_total_time="$seconds" \
      -timeout=20 -rss_limit_mb=4096 -max_len="$(max_len_of "$t")" -print_final_stats=1 -artifact_prefix="$art" \
      >"$log" 2>&1; } 2>"$build/logs/$t.cpu" || rc=$?
  end=$(date +%s.%N)
  echo "$rc $start $end $(awk '{ printf "%.0f", $1 + $2 }' "$build/logs/$t.cpu")" >"$build/logs/$t.status"
}

mkdir -p "$build/logs"
if [ "$jobs" -le 0 ]; then
  jobs=${#targets[@]}
  [ "$jobs" -le "$(nproc)" ] || jobs=$(nproc)
fi
running=0
for t in "${targets[@]}"; do
  run_one "$t" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
done
wait

failed=0
printf '%-18s %8s %8s %12s %8s %8s %8s  %s\n' target seconds cpu-s executions cov ft corpus result
for t in "${targets[@]}"; do
  log="$build/logs/$t.log"
  read -r rc start end cpu <"$build/logs/$t.status"
  stats=$(grep -a -E '^#[0-9]+' "$log" | tail -n 1 || true)
  execs=$(grep -a -oE 'stat::number_of_executed_units: [0-9]+' "$log" | grep -oE '[0-9]+$' || true)
  cov=$(sed -nE 's/.* cov: ([0-9]+).*/\1/p' <<<"$stats")
  ft=$(sed -nE 's/.* ft: ([0-9]+).*/\1/p' <<<"$stats")
  corp=$(sed -nE 's/.* corp: ([0-9]+)\/.*/\1/p' <<<"$stats")
  secs=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.0f", b - a }')
  result=ok
  if [ "$rc" != 0 ]; then
    result="FAILED (status $rc, log $log)"
    failed=1
  fi
  printf '%-18s %8s %8s %12s %8s %8s %8s  %s\n' "$t" "$secs" "${cpu:-?}" "${execs:-?}" "${cov:-?}" "${ft:-?}" "${corp:-?}" "$result"
done
if [ "$failed" != 0 ]; then
  for t in "${targets[@]}"; do
    read -r rc _ <"$build/logs/$t.status"
    [ "$rc" = 0 ] && continue
    echo "---- $t"
    grep -a -E -A12 'invariant broken|ERROR: |SUMMARY: ' "$build/logs/$t.log" | head -n 40
    ls "$build/artifacts/$t/" 2>/dev/null | sed "s|^|artifact: $build/artifacts/$t/|"
  done
  exit 1
fi
