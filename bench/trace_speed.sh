#!/usr/bin/env bash
# The trace as the capture tool pays for it: `flyover-capture --frames 20000`
# without and with `--trace` (written to a file), RUNS times each, taking
# turns, pinned to CORE (default 2). Prints the loop's passes a second (the
# tool's --time line, so the start-up is left out), the median of each, and
# the median of the runs' ratios, traced over untraced.
#   bench/trace_speed.sh [BUILD_DIR] [RUNS]
set -euo pipefail
build=${1:-build}
runs=${2:-11}
core=${CORE:-2}
capture=$build/flyover-capture
[ -x "$capture" ] || { echo "trace_speed: no $capture; build it first" >&2; exit 2; }
[[ $runs =~ ^[1-9][0-9]*$ ]] || { echo "trace_speed: RUNS must be a whole number from 1, not '$runs'" >&2; exit 2; }
trace=$(mktemp)
pairs=$(mktemp)
trap 'rm -f "$trace" "$pairs"' EXIT
# One run's passes a second from its --time line, or its messages and a failure.
rate() {
  local said
  said=$(taskset -c "$core" "$capture" --frames 20000 --time "$@" 2>&1 >"$out") ||
    { echo "trace_speed: $capture failed: $said" >&2; return 1; }
  sed -n 's/.* \([0-9]*\) passes\/s$/\1/p' <<<"$said"
}
for ((k = 0; k < runs; ++k)); do
  out=/dev/null
  plain=$(rate)
  out=$trace
  traced=$(rate --trace)
  [ -n "$plain" ] && [ -n "$traced" ] || { echo "trace_speed: no --time line from $capture" >&2; exit 1; }
  echo "$plain $traced" >>"$pairs"
done
awk -v runs="$runs" -v core="$core" '
  function median(a, n,   i, j, t) {
    for (i = 2; i <= n; ++i) for (j = i; j > 1 && a[j - 1] > a[j]; --j) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
    return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
  }
  { ++n; p[n] = $1; t[n] = $2; r[n] = $2 / $1; printf "untraced %6d passes/s   traced %6d passes/s   %.3f\n", $1, $2, $2 / $1 }
  END {
    printf "%d runs each, core %d: untraced median %d passes/s, traced %d, traced/untraced median %.3f\n",
      runs, core, median(p, n), median(t, n), median(r, n)
  }' "$pairs"
