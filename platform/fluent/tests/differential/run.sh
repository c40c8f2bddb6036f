#!/usr/bin/env bash
# run.sh TOOL ORACLE_DIR WORK_DIR: the differential test. Generates
# resources, parses them with the reference parser (the pinned @fluent/syntax
# in ORACLE_DIR/node_modules) and compares its trees with ours. Seed and
# number of resources: TESSOC_FLUENT_SEED (1) and TESSOC_FLUENT_COUNT (5000).
# Exits 77, skipped, when node or the pinned package is missing.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
tool=$1 oracle=$2 work=$3

skip() {
  echo "skipped: differential test of the Fluent parser: $1"
  if [ -n "${TESSOC_SKIP_NOTES:-}" ]; then
    mkdir -p "$TESSOC_SKIP_NOTES"
    echo "differential test of the Fluent parser: $1" > "$TESSOC_SKIP_NOTES/fluent-differential"
  fi
  exit 77
}
command -v node >/dev/null || skip "no node on PATH (scripts/install-deps.sh installs it)"
pinned=$(node -p 'require(process.argv[1]).dependencies["@fluent/syntax"]' "$here/oracle/package.json")
found=$(node -p 'try { require(process.argv[1]).version } catch (e) { "none" }' \
  "$oracle/node_modules/@fluent/syntax/package.json")
[ "$found" = "$pinned" ] ||
  skip "@fluent/syntax $pinned not installed in $oracle (found: $found; scripts/install-deps.sh installs it)"

mkdir -p "$work"
seed=${TESSOC_FLUENT_SEED:-1} count=${TESSOC_FLUENT_COUNT:-5000}
echo "seed $seed, $count resources, @fluent/syntax $found"
"$tool" generate "$seed" "$count" > "$work/cases.jsonl"
node "$here/oracle/reference_parse.js" "$oracle" < "$work/cases.jsonl" > "$work/reference.jsonl"
"$tool" compare "$work/cases.jsonl" "$work/reference.jsonl"
