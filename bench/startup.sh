#!/usr/bin/env bash
# What a run of the capture tool costs around its loop, each figure beside
# the most it may be: the instructions (callgrind's total, the loader's work
# included) of `--frames 0 --time` (10 M) and of `--help` (5 M), and the peak
# resident memory (GNU time) of a 20,000-pass trace (8 MiB). Exits 1 if any
# is over. Installs valgrind and GNU time if missing.
#   bench/startup.sh [BUILD_DIR]
set -euo pipefail
. "$(dirname "$0")/../scripts/deps.sh"
install_missing valgrind time >/dev/null
build=${1:-build}
capture=$build/flyover-capture
[ -x "$capture" ] || { echo "startup: no $capture; build it first" >&2; exit 2; }
over=0
# One line: what, the figure, the bound, and whether it holds.
show() {
  local ok=ok
  [ "$2" -le "$3" ] || { ok=OVER; over=1; }
  printf '%-42s %10d  at most %10d  %s\n' "$1" "$2" "$3" "$ok"
}
instructions() {
  local said
  said=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null "$capture" "$@" 2>&1 >/dev/null) ||
    { echo "startup: $capture $* failed under callgrind: $said" >&2; exit 1; }
  local total
  total=$(sed -n 's/.*Collected : \([0-9]*\)$/\1/p' <<<"$said")
  [ -n "$total" ] || { echo "startup: callgrind gave no total: $said" >&2; exit 1; }
  echo "$total"
}
frames0=$(instructions --frames 0 --time)
help=$(instructions --help)
show "flyover-capture --frames 0 --time, instructions" "$frames0" 10000000
show "flyover-capture --help, instructions" "$help" 5000000
rss=$(mktemp)
trap 'rm -f "$rss"' EXIT
/usr/bin/time -f %M -o "$rss" "$capture" --frames 20000 --trace >/dev/null ||
  { echo "startup: $capture --frames 20000 --trace failed" >&2; exit 1; }
show "--frames 20000 --trace, peak resident KiB" "$(tail -n 1 "$rss")" 8192
exit $over
