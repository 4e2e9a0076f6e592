#!/usr/bin/env bash
# Times recording every pass with one encoding job and with N, side by side:
#   bench/recording.sh BUILD_DIR [RUNS] [FRAMES]
# For `--png DIR --every 1` and `--gif FILE --every 1` over FRAMES passes
# (default 3000), runs `--jobs 1` and `--jobs N` in turn RUNS times (default
# 7) and prints the median and least wall time of each, the ratio of the
# medians and the peak resident memory (GNU time). N is the default, the
# processors the run may use; CPUS (default 0-7) pins every run with taskset.
# Before timing, checks that both write the same files.
set -euo pipefail
. "$(dirname "$0")/../scripts/deps.sh"
install_missing time python3
tool=$(realpath "$1")/flyover-capture
runs=${2:-7}
frames=${3:-3000}
pin=(taskset -c "${CPUS:-0-7}")
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

for kind in png gif; do
  for jobs in 1 n; do
    target=$out/$kind-$jobs
    [ "$kind" = png ] || target=$target.gif
    flag=(); [ "$jobs" = 1 ] && flag=(--jobs 1)
    "${pin[@]}" "$tool" --frames "$frames" "--$kind" "$target" "${flag[@]}"
  done
  if ! diff -r "$out/$kind-1"* "$out/$kind-n"* >/dev/null; then
    echo "--$kind: the files of --jobs 1 and --jobs N differ" >&2
    exit 1
  fi
  rm -rf "$out/$kind"-*
done

echo "== --every 1 over $frames passes, pinned to CPUs ${CPUS:-0-7}" \
  "($("${pin[@]}" nproc) usable, so N = $("${pin[@]}" nproc)), $runs runs each, alternating"
for ((k = 0; k < runs; ++k)); do
  for kind in png gif; do
    for jobs in 1 n; do
      target=$out/$kind
      [ "$kind" = png ] || target=$target.gif
      flag=(); [ "$jobs" = 1 ] && flag=(--jobs 1)
      /usr/bin/time -f "$kind $jobs %e %M" "${pin[@]}" "$tool" --frames "$frames" \
        "--$kind" "$target" "${flag[@]}" 2>&1 | tail -1
      rm -rf "$target"
    done
  done
done | python3 -c '
import collections, statistics, sys
t, m = collections.defaultdict(list), collections.defaultdict(list)
for line in sys.stdin:
    kind, jobs, secs, kb = line.split()
    t[kind, jobs].append(float(secs)); m[kind, jobs].append(int(kb))
frames = '"$frames"'
for kind in ("png", "gif"):
    med = {}
    for jobs in ("1", "n"):
        s = t[kind, jobs]
        med[jobs] = statistics.median(s)
        print(f"--{kind} --jobs {jobs}: median {med[jobs]:.3f} s ({frames / med[jobs]:,.0f} passes/s), "
              f"least {min(s):.3f} s, peak RSS {max(m[kind, jobs]) / 1024:.1f} MB")
    ratio = med["1"] / med["n"]
    print(f"--{kind}: --jobs N is {ratio:.2f} times as fast as --jobs 1 (medians)")
'
