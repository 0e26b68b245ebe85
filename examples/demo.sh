#!/usr/bin/env bash
# Runs the demo: the console host on the command files of examples/.
set -euo pipefail
build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
if [ -x "$build/kvdhost" ] && [ -f "$here/demo.cmd" ]; then
  out=$(mktemp -d)
  "$build/kvdhost" --new --run "$here/demo.cmd" --save "$out/DEMO.KVD"
  "$build/kvdhost" --open "$out/DEMO.KVD" --print-vars
  rm -rf "$out"
else
  for t in "$build"/*_tests; do
    [ -x "$t" ] && echo "== $t" && "$t" --gtest_brief=1
  done
fi
