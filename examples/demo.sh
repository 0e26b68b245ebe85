#!/usr/bin/env bash
# Runs the demo: the console host on the command files of examples/ once it
# exists; until then the foundation demo program, which draws, places,
# measures and lists a carton outline through the kernel and the I/O library.
set -euo pipefail
build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
if [ -x "$build/kvdhost" ] && [ -f "$here/demo.cmd" ]; then
  out=$(mktemp -d)
  "$build/kvdhost" --new --run "$here/demo.cmd" --save "$out/DEMO.KVD"
  "$build/kvdhost" --open "$out/DEMO.KVD" --print-vars
  rm -rf "$out"
else
  "$build/demo_foundation"
fi
