#!/usr/bin/env bash
# Measures two release builds side by side on one core, in one session:
#   bench/compare.sh BEFORE_BUILD_DIR AFTER_BUILD_DIR [RUNS]
# Each build dir must hold flyover-capture and bench/flyover_bench. Prints
#   - the whole loop, `flyover-capture --frames 20000 --time` without a trace, run
#     RUNS times per build, alternating: least and median wall time, passes/s;
#   - peak resident memory of that run (GNU time);
#   - instructions per pass (passes 300 to 1300) and for the start-up,
#     `--frames 0` less `--help` (callgrind, repeatable);
#   - the Google Benchmark cases, 9 repetitions each: median and least.
# Installs GNU time, valgrind and python3 if missing; taskset pins to CORE (default 2).
set -euo pipefail
. "$(dirname "$0")/../scripts/deps.sh"
install_missing time valgrind python3
before=$1
after=$2
runs=${3:-15}
core=${CORE:-2}
pin=(taskset -c "$core")
frames=20000

echo "== whole loop: flyover-capture --frames $frames, $runs runs each, alternating, core $core"
# Wall time to the microsecond around the pinned run (GNU time's own is in
# hundredths of a second, 3 % of a run), GNU time for the peak memory.
rss=$(mktemp)
trap 'rm -f "$rss"' EXIT
for ((k = 0; k < runs; ++k)); do
  for b in before after; do
    dir=${!b}
    t0=$(date +%s%N)
    /usr/bin/time -f "%M" -o "$rss" "${pin[@]}" "$dir/flyover-capture" --frames "$frames" --time >/dev/null 2>&1
    t1=$(date +%s%N)
    echo "$b $(((t1 - t0) / 1000))e-6 $(tail -1 "$rss")"
  done
done | python3 -c '
import collections, statistics, sys
t, m = collections.defaultdict(list), collections.defaultdict(list)
for line in sys.stdin:
    b, secs, kb = line.split()
    t[b].append(float(secs)); m[b].append(int(kb))
for b in ("before", "after"):
    lo, med = min(t[b]), statistics.median(t[b])
    print(f"{b:6}: least {lo:.4f} s ({'"$frames"' / lo:,.0f} passes/s), median {med:.4f} s "
          f"({'"$frames"' / med:,.0f} passes/s), peak RSS {max(m[b]) / 1024:.1f} MB")
'

echo "== instructions (callgrind)"
for b in before after; do
  dir=${!b}
  count() {
    valgrind --tool=callgrind --callgrind-out-file=/dev/null "$dir/flyover-capture" --frames "$1" --time 2>&1 |
      awk '/refs:/ {gsub(",", "", $NF); print $NF}'
  }
  s=$(count 0)
  p0=$(count 300)
  p1=$(count 1300)
  # --help loads, starts and ends the same process without the start-up.
  h=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null "$dir/flyover-capture" --help 2>&1 >/dev/null |
    awk '/refs:/ {gsub(",", "", $NF); print $NF}')
  echo "$b: start-up $((s - h)) (--frames 0 $s less --help $h), per pass $(((p1 - p0) / 1000)) (passes 300 to 1300)"
done

echo "== Google Benchmark, 9 repetitions"
for b in before after; do
  dir=${!b}
  echo "-- $b"
  "${pin[@]}" "$dir/bench/flyover_bench" --benchmark_repetitions=9 --benchmark_min_time=0.2 \
    --benchmark_report_aggregates_only=true 2>/dev/null | grep -E "_(median|min) "
done
