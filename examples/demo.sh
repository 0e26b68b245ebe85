#!/usr/bin/env bash
# Runs the demo: the console host kvdhost makes a new design, sets and
# computes variables, runs the command file carton.cmd (IF, GOTo and a
# routine), saves the design as a workspace, opens it again and prints what
# it holds; then it runs a command file that fails. Everything is written in
# a temporary folder, removed at the end; the command files are copied there
# so that the host is run exactly as README.md shows it.
#
#   demo.sh [BUILD]   BUILD is the build folder (build by default), whose
#                     bin/ holds kvdhost, or the host program itself
set -euo pipefail
build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
# The build puts the host in its bin/ folder, as an installed tree has it.
if [ -f "$build" ] && [ -x "$build" ]; then
  host="$(cd "$(dirname "$build")" && pwd)/$(basename "$build")"
elif [ -x "$build/bin/kvdhost" ]; then
  host="$(cd "$build/bin" && pwd)/kvdhost"
elif [ -x "$build/kvdhost" ]; then
  host="$(cd "$build" && pwd)/kvdhost"
else
  echo "demo.sh: no kvdhost in $build/bin or $build; build it first (make)" >&2
  exit 2
fi
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
mkdir "$out/examples"
cp "$here/carton.cmd" "$here/broken.cmd" "$out/examples/"
cd "$out"

echo "== A new design: the carton's size, then the command file carton.cmd"
"$host" --new --cmd "SET WIDTH=120" --cmd "SET DEPTH=80" \
  --run examples/carton.cmd --print NPANEL --print BLANK --eval "BLANK/WIDTH" \
  --save CARTON.KVD 2>&1
echo "   file header: $(head -c 7 CARTON.KVD)"

echo "== The saved workspace opened again"
"$host" --open CARTON.KVD --print WIDTH --print DEPTH --print BLANK \
  --print 'STYLE$' --print 'SIZE$' --print SIDE --print GRAIN --print 'UNI$'

echo "== Command lines from standard input"
printf 'SET A=6\nSET B=A*7\n' | "$host" --stdin --print B

echo "== A command file that fails half-way"
status=0
"$host" --run examples/broken.cmd --print DONE --save BROKEN.KVD 2>&1 || status=$?
echo "   exit status $status; BROKEN.KVD saved: $([ -f BROKEN.KVD ] && echo yes || echo no)"
[ "$status" -eq 1 ]
