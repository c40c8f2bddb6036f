#!/usr/bin/env bash
# fuzz_stage_test.sh ROOT: the decisions of scripts/fuzz.sh as CI's fuzz
# stage uses them (-a), on a stand-in for a libFuzzer target so that no
# clang build is needed and nothing is planted in the committed seeds.
#
# The stand-in takes libFuzzer's arguments; any input holding PLANTED-CRASH
# crashes it, as does its random run when FAKE_FINDS=1.
set -euo pipefail
root=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

mkdir -p "$tmp/build/fuzz" "$tmp/seeds/lex"
cat >"$tmp/build/fuzz/fuzz_lex" <<'FAKE'
#!/usr/bin/env bash
prefix= replay=0 inputs=()
for a in "$@"; do
  case $a in
    -artifact_prefix=*) prefix=${a#-artifact_prefix=} ;;
    -runs=0) replay=1 ;;
    -*) ;;
    *) inputs+=("$a") ;;
  esac
done
for d in "${inputs[@]}"; do
  for f in "$d"/*; do
    [ -f "$f" ] || continue
    if grep -q PLANTED-CRASH "$f"; then
      echo "==1== ERROR: libFuzzer: deadly signal"
      cp "$f" "${prefix}crash-$(sha1sum <"$f" | cut -d' ' -f1)"
      exit 1
    fi
  done
done
if [ "$replay" = 0 ] && [ "${FAKE_FINDS:-0}" = 1 ]; then
  echo "==1== ERROR: libFuzzer: deadly signal"
  echo found >"${prefix}crash-0123"
  exit 1
fi
echo "#100	DONE   cov: 5 ft: 6 corp: 2/10b"
echo "stat::number_of_executed_units: 100"
FAKE
chmod +x "$tmp/build/fuzz/fuzz_lex"
echo "fn main() {}" >"$tmp/seeds/lex/plain"
echo "struct S;" >"$tmp/seeds/lex/other"

failures=0
flags=(-a)
# stage NAME EXPECTED_STATUS PATTERN [ENV...]: runs the stage with flags,
# checks its status and that its output matches PATTERN.
stage() {
  local name=$1 expected=$2 pattern=$3
  shift 3
  local rc=0
  env "$@" bash "$root/scripts/fuzz.sh" -n "${flags[@]}" -t 1 -b "$tmp/build" -s "$tmp/seeds" fuzz_lex >"$tmp/out" 2>&1 || rc=$?
  if [ "$rc" != "$expected" ] || ! grep -q -E -- "$pattern" "$tmp/out"; then
    echo "FAIL: $name: status $rc (expected $expected), output (expected /$pattern/):"
    cat "$tmp/out"
    failures=$((failures + 1))
  fi
}

stage "clean seeds pass" 0 '^fuzz_lex .* ok$'
stage "a random finding is advisory, with its reproduction" 0 \
  "reproduce: $tmp/build/fuzz/fuzz_lex $tmp/build/artifacts/fuzz_lex/crash-0123" FAKE_FINDS=1
echo "PLANTED-CRASH" >"$tmp/seeds/lex/planted"
stage "a crashing seed fails the stage" 1 "the seed: $tmp/seeds/lex/planted"
stage "a crashing seed is never mistaken for a random finding" 1 'SEEDS FAILED' FAKE_FINDS=1
rm "$tmp/seeds/lex/planted"

# Without -a (TESSOC_FUZZ_STRICT=1 in scripts/test.sh) a finding is fatal.
flags=()
stage "a finding without -a" 1 'FOUND' FAKE_FINDS=1

[ "$failures" = 0 ] && echo "fuzz stage: all cases hold"
exit $((failures > 0))
