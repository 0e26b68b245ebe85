#!/usr/bin/env bash
# The demo as a test: runs demo.sh against a build and checks that it prints
# what README.md shows of it. The shown session is the indented block after
# the marker line "<!-- demo session -->"; its lines other than the commands
# ("$ kvdhost ..." and their continuation lines) must appear in the demo's
# output in the same order.
#
#   demo_test.sh BUILD README.md
set -euo pipefail
if [ $# -ne 2 ]; then
  echo "usage: demo_test.sh BUILD README.md" >&2
  exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
got=$(bash "$here/demo.sh" "$1" 2>&1) || { echo "$got"; echo "demo_test.sh: demo.sh failed" >&2; exit 1; }
want=$(awk '
  /^<!-- demo session -->$/ { on = 1; next }
  on && /^    / {
    line = substr($0, 5)
    if (cont) { cont = (line ~ /\\$/); next }
    if (line ~ /^\$ /) { cont = (line ~ /\\$/); seen = 1; next }
    print line; seen = 1; next
  }
  on && seen && !/^    / { exit }' "$2")
[ -n "$want" ] || { echo "demo_test.sh: $2 shows no demo session" >&2; exit 1; }
# Each shown line in turn must come later in the output than the one before.
rest=$got
while IFS= read -r line; do
  case "$rest" in
    *"$line"*) rest=${rest#*"$line"} ;;
    *) echo "$got"; echo "demo_test.sh: the demo does not print, in README.md's order: $line" >&2; exit 1 ;;
  esac
done <<< "$want"
echo "$got"
