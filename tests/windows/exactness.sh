#!/usr/bin/env bash
# One table of exactness: the Windows capture tool's traces, on each span
# path, against the fixtures; its pictures and videos against the bytes the
# Linux build writes for the same command.
#   exactness.sh WINDOWS_BUILD LINUX_BUILD
# shellcheck source-path=SCRIPTDIR source=common.sh
. "$(dirname "$0")/common.sh"
win=$1
linux=$2
fixtures=$root/tests/fixtures
capture=$win/flyover-capture.exe
command -v python3 >/dev/null || fail "python3 is needed for the CRC-32s"
failed=0
row() {
  if [ "$2" = ok ]; then
    printf '  %-34s ok\n' "$1"
  else
    printf '  %-34s FAIL: %s\n' "$1" "$2"
    failed=1
  fi
}

# Each line's CRC-32 as the fixtures hold them. A CR left before the line
# end, as a text-mode standard output writes, changes every one.
crcs() {
  python3 -c '
import sys, zlib
for line in sys.stdin.buffer:
    print("%08x" % zlib.crc32(line[:-1] if line.endswith(b"\n") else line))
'
}

# The machine must have every path the fixtures are checked on; a path it
# lacks would otherwise pass by not running.
paths=(plain sse2)
grep -qw avx2 /proc/cpuinfo && paths+=(avx2)
for path in "${paths[@]}"; do
  for run in "autopilot-3000|--frames 3000" "keys-basic|--keys $fixtures/keys-basic.txt --frames 1000"; do
    name=${run%%|*}
    status=0
    # shellcheck disable=SC2086  # the options are words
    (cd "$dir" && FLYOVER_SPAN_PATH=$path run_win "$capture" --trace ${run#*|}) >"$dir/trace" 2>"$dir/err" ||
      status=$?
    if [ $status -ne 0 ]; then
      row "trace $name, $path" "status $status: $(head -c 300 "$dir/err")"
    elif ! crcs <"$dir/trace" | cmp -s - "$fixtures/$name.crc"; then
      first=$(crcs <"$dir/trace" | cmp - "$fixtures/$name.crc" | sed -n 's/.* line \([0-9]*\).*/\1/p')
      row "trace $name, $path" "differs from line ${first:-?} of $name.crc: $(sed -n "${first:-1}p" "$dir/trace" | cut -c 1-120)"
    else
      row "trace $name, $path" ok
    fi
  done
done
[ ${#paths[@]} -eq 3 ] || echo "  (this processor has no AVX2: the avx2 path was not run)"

# name | output (a file or a folder the run writes) | the options after --keys
keys=$fixtures/keys-basic.txt
table=(
  "PNG frames|frames|--frames 300 --every 50 --scale 2 --png frames"
  "GIF|flight.gif|--frames 210 --every 3 --scale 2 --gif flight.gif"
  "GIF on standard output|stdout.gif|--frames 140 --every 7 --gif -"
  "FFV1 video (.mkv)|flight.mkv|--frames 140 --jobs 4 --video flight.mkv"
  "VP9 video (.webm)|flight.webm|--frames 70 --jobs 4 --video flight.webm"
  "H.264 video (.mp4)|flight.mp4|--frames 140 --jobs 4 --video flight.mp4"
  "H.264 video, square, 60/s|square.mp4|--frames 70 --jobs 4 --square --rate 60 --video square.mp4"
)
mkdir "$dir/linux" "$dir/windows"
for r in "${table[@]}"; do
  IFS='|' read -r name out opts <<<"$r"
  # shellcheck disable=SC2086
  (cd "$dir/linux" && "$linux/flyover-capture" --keys "$keys" $opts >stdout.gif) 2>"$dir/err" ||
    { row "$name" "the Linux build failed: $(head -c 300 "$dir/err")"; continue; }
  status=0
  # shellcheck disable=SC2086
  (cd "$dir/windows" && run_win "$capture" --keys "$keys" $opts >stdout.gif) 2>"$dir/err" || status=$?
  [ $status -eq 0 ] || { row "$name" "status $status: $(head -c 300 "$dir/err")"; continue; }
  [ -s "$dir/linux/$out" ] || [ -d "$dir/linux/$out" ] || { row "$name" "the Linux build wrote no $out"; continue; }
  if [ -d "$dir/linux/$out" ]; then
    n=$(find "$dir/linux/$out" -type f | wc -l)
    [ "$n" -gt 0 ] || { row "$name" "the Linux build wrote no frames"; continue; }
    if diff -rq "$dir/linux/$out" "$dir/windows/$out" >"$dir/diff" 2>&1; then
      row "$name ($n files)" ok
    else
      row "$name" "$(head -n 3 "$dir/diff" | tr '\n' ' ')"
    fi
  elif cmp -s "$dir/linux/$out" "$dir/windows/$out"; then
    row "$name ($(wc -c <"$dir/linux/$out") bytes)" ok
  else
    row "$name" "$(cmp "$dir/linux/$out" "$dir/windows/$out" 2>&1 | head -n 1)"
  fi
  rm -rf "${dir:?}/linux/$out" "${dir:?}/windows/$out"
done
exit $failed
