#!/usr/bin/env bash
# Processor time of the window or the screensaver hack while it flies, under
# a virtual X server with and without shared memory, for one or more
# programs side by side:
#   bench/window_cpu.sh RUNS SECONDS PROGRAM...
# A PROGRAM is a command line, split at spaces: build-test/flyover is the
# window at its default 960 x 720, "build-test/flyover --root" the hack on
# the whole screen. Each run starts a fresh Xvfb (1920 x 1200, 24 bits) and
# one PROGRAM, lets it settle for 2 s, then reads the user and system time of
# both processes from /proc/PID/stat over SECONDS. It does so on a server
# with the MIT-SHM extension and on one without (Xvfb -extension MIT-SHM),
# or on the one SERVERS names (shm, no-shm). The programs take turns, RUNS
# runs each on each server. Prints every run and each program's medians per
# server, in percent of one core; for the hack (--root), the median of the
# two processes together beside its goal.
set -euo pipefail
runs=${1:-}
secs=${2:-}
shift 2 || { echo "usage: $0 RUNS SECONDS PROGRAM..." >&2; exit 2; }
[ $# -ge 1 ] || { echo "usage: $0 RUNS SECONDS PROGRAM..." >&2; exit 2; }
servers=${SERVERS:-shm no-shm}
for kind in $servers; do
  case $kind in
    shm | no-shm) ;;
    *) echo "SERVERS: no server kind '$kind' (shm, no-shm)" >&2; exit 2 ;;
  esac
done
for tool in Xvfb python3; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed (scripts/deps.sh installs it)" >&2; exit 1; }
done
hz=$(getconf CLK_TCK)
ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

one_run() {
  local program=$1 kind=$2 fifo display server app c0 x0 c1 x1 without=()
  [ "$kind" = no-shm ] && without=(-extension MIT-SHM)
  fifo=$(mktemp -u)
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp "${without[@]}" 3>"$fifo" 2>/dev/null &
  server=$!
  read -r display <"$fifo"
  rm -f "$fifo"
  # shellcheck disable=SC2086
  DISPLAY=:$display $program 2>/dev/null &
  app=$!
  sleep 2
  c0=$(ticks $app) x0=$(ticks $server)
  sleep "$secs"
  c1=$(ticks $app) x1=$(ticks $server)
  kill $app $server 2>/dev/null || true
  wait $app $server 2>/dev/null || true
  printf '%s\t%s\t%s\t%s\n' "$program" "$kind" $(( (c1 - c0) * 100 )) $(( (x1 - x0) * 100 ))
}

for ((k = 0; k < runs; ++k)); do
  for program in "$@"; do
    for kind in $servers; do one_run "$program" "$kind"; done
  done
done | python3 -c '
import collections, statistics, sys
hz, secs = float(sys.argv[1]), float(sys.argv[2])
# The hack and the server together, at 1920 x 1200: through shared memory
# at most 10 % of a core; without it, no more than the pixmap path took
# before the hack had shared memory (25.7 to 28.6 %).
goals = {"shm": 10.0, "no-shm": 28.6}
named = {"shm": "with MIT-SHM", "no-shm": "without MIT-SHM"}
app, server, both = (collections.defaultdict(list) for _ in range(3))
for line in sys.stdin:
    program, kind, a, x = line.rstrip("\n").split("\t")
    key = (program, kind)
    app[key].append(int(a) / hz / secs)
    server[key].append(int(x) / hz / secs)
    both[key].append(app[key][-1] + server[key][-1])
    print(f"{program}, {named[kind]}: flyover {app[key][-1]:.1f} %, Xvfb {server[key][-1]:.1f} %",
          flush=True)
for key in app:
    program, kind = key
    print(f"median {program}, {named[kind]}: flyover {statistics.median(app[key]):.1f} % of a core, "
          f"Xvfb {statistics.median(server[key]):.1f} % ({len(app[key])} runs of {secs:g} s)")
    if "--root" in program.split():
        together = statistics.median(both[key])
        verdict = "met" if together <= goals[kind] else "missed"
        print(f"  the hack and Xvfb together: {together:.1f} % of a core; "
              f"goal at most {goals[kind]:g} %: {verdict}")
' "$hz" "$secs"
