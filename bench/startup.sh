#!/usr/bin/env bash
# Start-up CPU of the console host beside Lua's: the host making a new design
# and running one statement, and `lua5.4 -e 'a=1'`, measured in one run with
# `perf stat -r N -e task-clock` (getrusage of the children when perf is
# missing or not allowed). The two are measured in alternating rounds so that
# load from elsewhere falls on both alike; the median round of each is
# printed with their ratio. Then where the host's time goes: an exec of
# /bin/true (the kernel's own start of a process), `kvdhost --version` (the
# loader, the relocations and the libraries' constructors) and the loader's
# statistics.
#
#   bench/startup.sh [kvdhost ...]        (default build-bench/bin/kvdhost)
#   ROUNDS=5 RUNS=20 bench/startup.sh build-a/bin/kvdhost build-b/bin/kvdhost
#
# With several hosts (builds to compare) each is measured in the same rounds.
set -euo pipefail
cd "$(dirname "$0")/.."
ROUNDS=${ROUNDS:-5}
RUNS=${RUNS:-20}
hosts=("$@")
[ ${#hosts[@]} -eq 0 ] && hosts=(build-bench/bin/kvdhost)
for h in "${hosts[@]}"; do
  [ -x "$h" ] || { echo "startup.sh: no host at $h (make bench builds one)" >&2; exit 1; }
done
command -v lua5.4 >/dev/null || { echo "startup.sh: lua5.4 is missing (scripts/setup)" >&2; exit 1; }

use_perf=0
if command -v perf >/dev/null && perf stat -x, -e task-clock true >/dev/null 2>&1; then
  use_perf=1
fi

# Mean task-clock in milliseconds of RUNS runs of the command.
cpu_ms() {
  if [ $use_perf -eq 1 ]; then
    perf stat -x, -r "$RUNS" -e task-clock -- "$@" 2>&1 >/dev/null </dev/null |
      awk -F, '$3 ~ /^task-clock/ { v = $1 } END { if (v == "") exit 1; printf "%.3f\n", v }'
  else
    python3 - "$RUNS" "$@" <<'EOF'
import resource, subprocess, sys
runs, cmd = int(sys.argv[1]), sys.argv[2:]
before = resource.getrusage(resource.RUSAGE_CHILDREN)
for _ in range(runs):
    subprocess.run(cmd, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
after = resource.getrusage(resource.RUSAGE_CHILDREN)
cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
print("%.3f" % (cpu * 1000.0 / runs))
EOF
  fi
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for ((r = 1; r <= ROUNDS; r++)); do
  cpu_ms lua5.4 -e 'a=1' >>"$tmp/lua"
  for i in "${!hosts[@]}"; do
    cpu_ms "${hosts[$i]}" --new --cmd 'SET A=1' >>"$tmp/host$i"
    cpu_ms "${hosts[$i]}" --version >>"$tmp/load$i"
  done
  cpu_ms /bin/true >>"$tmp/true"
done

echo "load: $(uptime | sed 's/.*load average: //')  (task-clock, $( [ $use_perf -eq 1 ] && echo perf || echo getrusage), median of $ROUNDS rounds of $RUNS runs)"
lua=$(median <"$tmp/lua")
exec_ms=$(median <"$tmp/true")
printf '%-44s %8.3f ms\n' "lua5.4 -e 'a=1'" "$lua"
printf '%-44s %8.3f ms\n' "/bin/true (exec and exit)" "$exec_ms"
for i in "${!hosts[@]}"; do
  host=$(median <"$tmp/host$i")
  load=$(median <"$tmp/load$i")
  printf '%-44s %8.3f ms  ratio to lua %.2f\n' "${hosts[$i]} --new --cmd 'SET A=1'" "$host" \
    "$(awk -v a="$host" -v b="$lua" 'BEGIN { print a / b }')"
  printf '  %-42s %8.3f ms  (loader, relocations, constructors)\n' "--version" "$load"
  printf '  %-42s %8.3f ms\n' "the kernel's start and one statement" \
    "$(awk -v a="$host" -v b="$load" 'BEGIN { print a - b }')"
  LD_DEBUG=statistics "${hosts[$i]}" --version 2>&1 >/dev/null |
    sed -n 's/^ *[0-9]*: *//; /total startup time\|time needed for relocation\|number of relocations\|relocations from cache/p' |
    sed 's/^/  loader: /'
done
