#!/usr/bin/env bash
# One live flight of the window under Wine: it keeps 70 passes a second,
# takes the keys sent to it, records them with its trace (no CR in either),
# saves an F12 screenshot, ends on Esc with status 0, and the recording
# replays in the capture tool, the Windows build's and the Linux build's, to
# exactly the trace the window wrote; the screenshot is the capture tool's
# PNG of that pass.
#   window_flight.sh WINDOWS_BUILD LINUX_BUILD
# shellcheck source-path=SCRIPTDIR source=common.sh
. "$(dirname "$0")/common.sh"
win=$1
linux=$2
cd "$dir" || fail "cannot enter $dir"
pid=""
trap '[ -n "$pid" ] && kill -9 $pid 2>/dev/null; rm -rf "$dir"' EXIT
lines() { if [ -e "$1" ]; then wc -l <"$1"; else echo 0; fi; }

mkdir shots
"$wine_run" "$win/flyover.exe" --record rec.keys --trace live.trace --shots shots 2>stderr &
pid=$!
# The window is found once the flight is under way: before that, Wine and
# SDL may show a window of that name for a moment and take it away again.
deadline=$(($(now_ms) + 30000))
until [ "$(lines live.trace)" -gt 70 ] || [ "$(now_ms)" -gt $deadline ]; do sleep 0.1; done
[ "$(lines live.trace)" -gt 70 ] || fail "the trace has $(lines live.trace) lines after 30 s: $(tail -n 3 stderr)"
wid=""
for w in $(xdotool search --onlyvisible --name '^flyover$' 2>/dev/null); do
  xdotool getwindowgeometry "$w" >/dev/null 2>&1 && wid=$w
done
[ -n "$wid" ] || fail "no window named flyover is shown: $(tail -n 3 stderr)"

# The pace over 5 s of wall time. The window never makes up a late pass,
# so a loaded machine can only lower the rate, a few passes in a second's
# worth of scheduling hiccups; a window paced by the display's refresh
# (60 Hz here) or not at all is far outside. The time is taken around the
# count, so the bounds hold to within one pass.
n0=$(lines live.trace)
t0=$(now_ms)
sleep 5
n1=$(lines live.trace)
t1=$(now_ms)
centi=$(((n1 - n0) * 100000 / (t1 - t0)))
rate=$((centi / 100)).$(printf %02d $((centi % 100)))
echo "  $((n1 - n0)) passes in $((t1 - t0)) ms: $rate a second"
[ $centi -ge 6600 ] && [ $centi -le 7150 ] || fail "$rate passes a second, not 70.086"

xdotool windowfocus --sync "$wid" || fail "cannot focus the window"
xdotool keydown Up sleep 0.4 key Left sleep 0.2 keydown z sleep 0.3 keyup z sleep 0.2 keyup Up
sleep 0.2
xdotool key F12
sleep 0.5
xdotool key Escape
t0=$(now_ms)
while kill -0 "$pid" 2>/dev/null && [ $(($(now_ms) - t0)) -lt 10000 ]; do sleep 0.05; done
kill -0 "$pid" 2>/dev/null && fail "still running 10 s after Esc"
status=0
wait "$pid" || status=$?
pid=""
echo "  ended $(($(now_ms) - t0)) ms after Esc, status $status"
[ $status -eq 0 ] || fail "status $status; stderr: $(cat stderr)"

for f in rec.keys live.trace; do
  [ "$(tr -cd '\r' <$f | wc -c)" -eq 0 ] || fail "$f has CRs: not written in binary"
done
for event in "down Up" "down Left" "up Left" "down Z" "up Z" "up Up" "down Esc"; do
  grep -q "^[0-9]* $event\$" rec.keys || fail "the recording has no '$event': $(grep -v '^#' rec.keys | tr '\n' ';')"
done
esc=$(awk '!/^#/ && NF { p = $1 } END { print p }' rec.keys)
grep -q "^$esc down Esc\$" rec.keys || fail "the recording does not end with Esc"
[ "$(lines live.trace)" -eq "$esc" ] || fail "the trace has $(lines live.trace) lines; Esc on pass $esc"
echo "  recording: $(grep -cv '^#' rec.keys) events, Esc on pass $esc; trace: $esc lines"

"$wine_run" "$win/flyover-capture.exe" --keys rec.keys --trace >win.trace 2>err ||
  fail "the Windows capture tool refused the recording: $(cat err)"
cmp -s win.trace live.trace || fail "the Windows capture tool's replay differs: $(diff win.trace live.trace | head -n 4)"
"$linux/flyover-capture" --keys rec.keys --trace >linux.trace 2>err ||
  fail "the Linux capture tool refused the recording: $(cat err)"
cmp -s linux.trace live.trace || fail "the Linux capture tool's replay differs: $(diff linux.trace live.trace | head -n 4)"
echo "  the recording replays to the live trace in both capture tools"

shot=$(ls shots)
[[ $shot =~ ^flyover-([0-9]{6})\.png$ ]] || fail "F12 made '$shot'"
"$linux/flyover-capture" --keys rec.keys --frames $((10#${BASH_REMATCH[1]})) --png frames >/dev/null ||
  fail "capture --png"
cmp -s "shots/$shot" "frames/frame-${BASH_REMATCH[1]}.png" ||
  fail "the F12 file differs from flyover-capture --png for its pass"
echo "  F12 wrote the capture tool's PNG of pass $((10#${BASH_REMATCH[1]}))"
