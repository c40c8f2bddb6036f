#!/usr/bin/env bash
# fuzz.sh [-t SECONDS] [-j JOBS] [-b BUILD_DIR] [-s SEEDS_DIR] [-a] [-n] [TARGET...]
#
# Builds the libFuzzer targets with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer on), then for each target, JOBS at a time
# (default: one per target, at most the number of cores):
#   1. replays every committed seed of SEEDS_DIR/NAME (default fuzz/corpus),
#      after the target's start-up checks (deep nesting and the like);
#   2. fuzzes for SECONDS (default 60), growing its corpus in
#      BUILD_DIR/corpus/NAME from those seeds; what it finds goes to
#      BUILD_DIR/artifacts/NAME/.
# Without TARGET every target runs. Prints one line per target, then what
# failed with the command that reproduces it.
#
# Exit status 1 when the build fails, a seed or a start-up check fails, or a
# run finds a crash, a hang or a leak. With -a the findings of the random
# runs (step 2) are advisory: printed, but the status stays 0, since they
# depend on luck; everything else stays fatal. -n uses the targets already
# built in BUILD_DIR instead of building them.
#
# Reproduce a crash: BUILD_DIR/fuzz/NAME ARTIFACT
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=60
jobs=0
build="$root/build/fuzz"
seeds="$root/fuzz/corpus"
advisory=0
prebuilt=0
usage="usage: $0 [-t SECONDS] [-j JOBS] [-b BUILD_DIR] [-s SEEDS_DIR] [-a] [-n] [TARGET...]"
while getopts "t:j:b:s:an" opt; do
  case $opt in
    t) seconds=$OPTARG ;;
    j) jobs=$OPTARG ;;
    b) build=$OPTARG ;;
    s) seeds=$OPTARG ;;
    a) advisory=1 ;;
    n) prebuilt=1 ;;
    *) echo "$usage" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))

all=(fuzz_lex fuzz_parse_derive fuzz_parse_impl fuzz_parse_type fuzz_parse_expr fuzz_parse_attr fuzz_parse_misc
     fuzz_fluent fuzz_codec fuzz_plugins fuzz_host)
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=("${all[@]}")

if [ "$prebuilt" = 0 ]; then
  mkdir -p "$build"
  if ! { cmake -C "$root/fuzz/config.cmake" -S "$root" -B "$build" -DTESSOC_WERROR=ON &&
         cmake --build "$build" --target "${targets[@]}" -j"$(nproc)"; } >"$build/build.log" 2>&1; then
    tail -n 50 "$build/build.log"
    echo "fuzz build failed (log: $build/build.log)" >&2
    exit 1
  fi
fi

# Seeds, dictionary and input size per target.
seed_dir() { echo "$seeds/${1#fuzz_}"; }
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

# Step 1, the seeds: the same outcome on every run, so a failure is fatal.
replay_one() {
  local t=$1 art="$build/artifacts/$t/seeds/"
  local dir
  dir=$(seed_dir "$t")
  local inputs=()
  [ -d "$dir" ] && inputs+=("$dir")
  local rc=0
  "$build/fuzz/$t" "${inputs[@]}" -runs=0 -timeout=20 -rss_limit_mb=4096 -artifact_prefix="$art" \
    >"$build/logs/$t.seeds.log" 2>&1 || rc=$?
  echo "$rc" >"$build/logs/$t.seeds.status"
  return "$rc"
}

# Step 2, at random, from the seeds and what earlier runs found.
fuzz_one() {
  local t=$1 log="$build/logs/$1.log"
  local corpus="$build/corpus/$t" art="$build/artifacts/$t/"
  local dict args=()
  dict=$(dict_of "$t")
  [ -z "$dict" ] || args+=(-dict="$dict")
  local inputs=("$corpus") dir
  dir=$(seed_dir "$t")
  [ -d "$dir" ] && inputs+=("$dir")
  local start end rc=0 TIMEFORMAT='%U %S'
  start=$(date +%s.%N)
  { time "$build/fuzz/$t" "${inputs[@]}" "${args[@]}" -max_total_time="$seconds" \
      -timeout=20 -rss_limit_mb=4096 -max_len="$(max_len_of "$t")" -print_final_stats=1 -artifact_prefix="$art" \
      >"$log" 2>&1; } 2>"$build/logs/$t.cpu" || rc=$?
  end=$(date +%s.%N)
  echo "$rc $start $end $(awk '{ printf "%.0f", $1 + $2 }' "$build/logs/$t.cpu")" >"$build/logs/$t.status"
}

run_one() {
  local t=$1
  rm -rf "$build/artifacts/$t" "$build/logs/$t".*
  mkdir -p "$build/corpus/$t" "$build/artifacts/$t/seeds"
  replay_one "$t" || return 0  # no random run on a target whose seeds fail
  fuzz_one "$t"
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

# What went wrong in a log, and each input it saved with its reproduction.
explain() {
  local t=$1 log=$2 dir=$3
  grep -a -E -A12 'invariant broken|ERROR: |SUMMARY: |cannot load|no macro to fuzz' "$log" | head -n 40 || true
  local a sum seed
  for a in "$dir"/*; do
    [ -f "$a" ] || continue
    echo "reproduce: $build/fuzz/$t $a"
    sum=$(sha1sum <"$a" | cut -d' ' -f1)
    for seed in "$(seed_dir "$t")"/*; do
      [ -f "$seed" ] && [ "$(sha1sum <"$seed" | cut -d' ' -f1)" = "$sum" ] && echo "the seed: $seed"
    done
  done
  return 0
}

fatal=0
found=0
printf '%-18s %8s %8s %12s %8s %8s %8s  %s\n' target seconds cpu-s executions cov ft corpus result
for t in "${targets[@]}"; do
  seeds_rc=$(cat "$build/logs/$t.seeds.status" 2>/dev/null || echo "?")
  if [ "$seeds_rc" != 0 ]; then
    printf '%-18s %8s %8s %12s %8s %8s %8s  %s\n' "$t" - - - - - - \
      "SEEDS FAILED (status $seeds_rc, log $build/logs/$t.seeds.log)"
    fatal=1
    continue
  fi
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
    result="FOUND (status $rc, log $log)"
    found=1
  fi
  printf '%-18s %8s %8s %12s %8s %8s %8s  %s\n' "$t" "$secs" "${cpu:-?}" "${execs:-?}" "${cov:-?}" "${ft:-?}" "${corp:-?}" "$result"
done
for t in "${targets[@]}"; do
  if [ "$(cat "$build/logs/$t.seeds.status" 2>/dev/null)" != 0 ]; then
    echo "---- $t: a committed seed or a start-up check fails (seeds: $(seed_dir "$t"))"
    explain "$t" "$build/logs/$t.seeds.log" "$build/artifacts/$t/seeds"
  else
    read -r rc _ <"$build/logs/$t.status"
    [ "$rc" = 0 ] && continue
    echo "---- $t: the random run found an input that fails"
    explain "$t" "$build/logs/$t.log" "$build/artifacts/$t"
  fi
done
if [ "$fatal" != 0 ]; then
  echo "fuzz: committed seeds or start-up checks fail: fix the cause before anything else" >&2
  exit 1
fi
if [ "$found" != 0 ]; then
  if [ "$advisory" = 1 ]; then
    echo "fuzz: the random runs found failing inputs (above); advisory, the status stays 0"
    exit 0
  fi
  exit 1
fi
