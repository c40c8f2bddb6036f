#!/usr/bin/env bash
# tables.sh DUMP_TOOL BRIDGE_DIR CRATE=PLUGIN.so...: each crate's declarations
# (the plugin! block of BRIDGE_DIR/CRATE/src/lib.rs) must be its plug-in's
# table: same entries, kinds and helper attributes, in the same order.
set -euo pipefail
dump=$1 bridge=$2
shift 2
status=0
for pair in "$@"; do
  crate=${pair%%=*} so=${pair#*=}
  declared=$(sed -n '/plugin! {/,/^}/p' "$bridge/$crate/src/lib.rs" | sed '1d;$d' | tr '\n' ' ' | tr ';' '\n' |
    sed -E 's/[(),]/ /g; s/ +/ /g; s/^ //; s/ $//' | grep -v '^$' || true)
  table=$("$dump" "$so")
  if [ "$declared" != "$table" ]; then
    echo "$crate: the crate's declarations differ from the plug-in's table (< crate, > plug-in):"
    diff <(printf '%s\n' "$declared") <(printf '%s\n' "$table") || true
    status=1
  else
    echo "$crate: $(printf '%s\n' "$table" | wc -l) entries match"
  fi
done
exit $status
