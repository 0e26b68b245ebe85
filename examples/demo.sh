#!/usr/bin/env bash
# Runs the demo: the console host kvdhost makes a new design, sets and
# computes variables, runs the command file carton.cmd (IF, GOTo and a
# routine), saves the design as a workspace, opens it again and prints what
# it holds; then it runs a command file that fails.
set -euo pipefail
build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
host="$(cd "$build" && pwd)/kvdhost"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
cd "$out"

echo "== A new design: the carton's size, then the command file carton.cmd"
"$host" --new --cmd "SET WIDTH=120" --cmd "SET DEPTH=80" \
  --run "$here/carton.cmd" --print NPANEL --print BLANK --eval "BLANK/WIDTH" \
  --save CARTON.KVD
echo "   file header: $(head -c 7 CARTON.KVD)"

echo "== The saved workspace opened again"
"$host" --open CARTON.KVD --print WIDTH --print DEPTH --print BLANK \
  --print 'STYLE$' --print 'SIZE$' --print SIDE --print GRAIN --print 'UNI$'

echo "== Command lines from standard input"
printf 'SET A=6\nSET B=A*7\n' | "$host" --stdin --print B

echo "== A command file that fails half-way"
status=0
"$host" --run "$here/broken.cmd" --print DONE --save BROKEN.KVD 2>&1 || status=$?
echo "   exit status $status; BROKEN.KVD saved: $([ -f BROKEN.KVD ] && echo yes || echo no)"
[ "$status" -eq 1 ]
