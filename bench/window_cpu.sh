#!/usr/bin/env bash
# Processor time of the window while it flies, under a virtual X server, for
# one or more builds side by side:
#   bench/window_cpu.sh RUNS SECONDS FLYOVER...
# Each run starts a fresh Xvfb (1920 x 1200, 24 bits) and one `flyover` at
# its default 960 x 720, lets it settle for 2 s, then reads the user and
# system time of both processes from /proc/PID/stat over SECONDS. The builds
# take turns, RUNS runs each. Prints every run and each build's median, in
# percent of one core.
set -euo pipefail
runs=${1:-}
secs=${2:-}
shift 2 || { echo "usage: $0 RUNS SECONDS FLYOVER..." >&2; exit 2; }
[ $# -ge 1 ] || { echo "usage: $0 RUNS SECONDS FLYOVER..." >&2; exit 2; }
for tool in Xvfb python3; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed (scripts/deps.sh installs it)" >&2; exit 1; }
done
hz=$(getconf CLK_TCK)
ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

one_run() {
  local bin=$1 fifo display server app c0 x0 c1 x1
  fifo=$(mktemp -u)
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp 3>"$fifo" 2>/dev/null &
  server=$!
  read -r display <"$fifo"
  rm -f "$fifo"
  DISPLAY=:$display "$bin" 2>/dev/null &
  app=$!
  sleep 2
  c0=$(ticks $app) x0=$(ticks $server)
  sleep "$secs"
  c1=$(ticks $app) x1=$(ticks $server)
  kill $app $server 2>/dev/null || true
  wait $app $server 2>/dev/null || true
  echo "$bin $(( (c1 - c0) * 100 )) $(( (x1 - x0) * 100 ))"
}

for ((k = 0; k < runs; ++k)); do
  for bin in "$@"; do one_run "$bin"; done
done | python3 -c '
import collections, statistics, sys
hz, secs = float(sys.argv[1]), float(sys.argv[2])
app, server = collections.defaultdict(list), collections.defaultdict(list)
for line in sys.stdin:
    name, a, x = line.split()
    app[name].append(int(a) / hz / secs)
    server[name].append(int(x) / hz / secs)
    print(f"{name}: flyover {app[name][-1]:.1f} %, Xvfb {server[name][-1]:.1f} %", flush=True)
for name in app:
    print(f"median {name}: flyover {statistics.median(app[name]):.1f} % of a core, "
          f"Xvfb {statistics.median(server[name]):.1f} % ({len(app[name])} runs of {secs:g} s)")
' "$hz" "$secs"
