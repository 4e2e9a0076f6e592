#!/usr/bin/env bash
# A flight flown in the window under a virtual X server with a window manager
# is kept (--record, --trace, F12) and replays exactly: in the capture tool
# and in the window (--play), whatever live keys come during playback.
#   flight_files_test.sh FLYOVER FLYOVER_CAPTURE XPROBE
# Skipped or failed as x_session.sh says where the session cannot be had.
set -u
flyover=$1
capture=$2
xprobe=$3
. "$(dirname "$0")/../x11/x_session.sh"
needs xprop cmp
x_session "$@"
cd "$dir" || fail "cannot enter $dir"

# Starts the window with ARGS and a stderr of its own, gives it the keys and
# waits for its first passes.
fly() {
  : >"$dir/stderr"
  start "$@"
  xdotool windowfocus --sync "$wid"
  sleep 0.5
}

ends_with_status() {
  local expected=$1 status deadline=$(( $(now_ms) + 5000 ))
  while kill -0 "$pid" 2>/dev/null && [ "$(now_ms)" -lt $deadline ]; do sleep 0.05; done
  kill -0 "$pid" 2>/dev/null && fail "still running 5 s after the end"
  wait "$pid"
  status=$?
  pid=""
  [ $status -eq "$expected" ] || fail "status $status, expected $expected; stderr: $(cat "$dir/stderr")"
}

# The trace of replaying KEYS in the capture tool for FRAMES passes.
replay() { "$capture" --keys "$1" --frames "$2" --trace || fail "the capture tool refused $1"; }
last_pass() { awk '!/^#/ && NF { p = $1 } END { print p }' "$1"; }

checks "a live flight: Up held, Left tapped, Z held, Alt+Enter twice, F12, Esc"
mkdir shots
fly --record rec.keys --trace live.trace --shots shots
xdotool keydown Up sleep 0.4 key Left sleep 0.2 keydown z sleep 0.3 keyup z sleep 0.2 keyup Up
sleep 0.3
xdotool key alt+Return
geometry_is 1920x1200
xdotool key alt+Return
geometry_is 960x720
sleep 0.2
xdotool key F12
sleep 0.3
xdotool key Escape
ends_with_status 0
cat "$dir/stderr"

head -n 1 rec.keys | grep -q '^# ' || fail "the recording does not start with a comment"
for event in "down Up" "down Left" "up Left" "down Z" "up Z" "up Up" "down Esc"; do
  grep -q "^[0-9]* $event\$" rec.keys || fail "the recording has no '$event'"
done
# Alt, Enter and F12, pressed or released, with or without a prefix.
if grep -Eq ' byte (38|B8|1C|9C|58|D8)$' rec.keys; then
  fail "the window's own keys reached the recording: $(grep -E ' byte (38|B8|1C|9C|58|D8)$' rec.keys)"
fi
esc=$(last_pass rec.keys)
grep -q "^$esc down Esc\$" rec.keys || fail "the recording does not end with Esc"
lines=$(wc -l <live.trace)
echo "  recording: $(grep -cv '^#' rec.keys) events, Esc on pass $esc; trace: $lines lines"
[ "$lines" -eq "$esc" ] || fail "the trace has $lines lines; a run ended by Esc on pass $esc has $esc"
for frames in $esc $(( esc + 100 )); do
  replay rec.keys $frames >replay.trace
  cmp -s replay.trace live.trace ||
    fail "the capture tool's replay for $frames passes differs: $(diff replay.trace live.trace | head -n 4)"
done
echo "  the capture tool's replay has the live trace"

shot=$(ls shots)
[[ $shot =~ ^flyover-([0-9]{6})\.png$ ]] || fail "F12 made '$shot'"
shot_pass=$((10#${BASH_REMATCH[1]}))
grep -q "shots/$shot" "$dir/stderr" || fail "no line on stderr names $shot"
mkdir frames
"$capture" --keys rec.keys --frames "$shot_pass" --png frames >/dev/null || fail "capture --png"
cmp -s "shots/$shot" "frames/frame-${BASH_REMATCH[1]}.png" ||
  fail "the F12 file differs from flyover-capture --png for pass $shot_pass"
echo "  F12 wrote the capture tool's PNG of pass $shot_pass"

checks "--play of the recording, with live keys that must change nothing"
fly --play rec.keys --trace play.trace
xdotool keydown Left sleep 0.2 key z sleep 0.1 keyup Left key Down alt+Return
ends_with_status 0
cmp -s play.trace live.trace || fail "the played trace differs: $(diff play.trace live.trace | head -n 4)"
echo "  the played flight has the live trace"

checks "--play of a script that ends early: the autopilot flies on until Esc"
grep -v 'Esc$' rec.keys >no_esc.keys
fly --play no_esc.keys --trace open.trace --record replayed.keys
sleep "$(( esc / 70 + 1 ))"
xdotool key Escape
ends_with_status 0
esc2=$(last_pass replayed.keys)
[ "$esc2" -gt "$esc" ] || fail "the run ended on pass $esc2, before the script's own end"
replay no_esc.keys $(( esc2 - 1 )) >open_replay.trace
cmp -s open.trace open_replay.trace || fail "played trace differs from the capture tool's"
replay replayed.keys $(( esc2 + 5 )) >rerecorded.trace
cmp -s open.trace rerecorded.trace || fail "a recording made during playback does not replay"
echo "  ended by a live Esc on pass $esc2, as the capture tool flies the script"

checks "a killed run leaves whole passes"
fly --record killed.keys --trace killed.trace
xdotool keydown Up sleep 0.3 keydown Left sleep 0.3 keyup Left sleep 0.2
{ kill -9 "$pid"; wait "$pid"; } 2>/dev/null
pid=""
xdotool keyup Up
for f in killed.keys killed.trace; do
  [ "$(tail -c 1 $f | od -An -c | tr -d ' ')" = '\n' ] || fail "$f ends in a partial line"
done
n=$(wc -l <killed.trace)
replay killed.keys $(( n - 1 )) >killed_replay.trace
# The recording may hold the bytes of a pass whose trace line never came.
cmp -s killed.trace killed_replay.trace || fail "the killed run's trace is not its recording's"
echo "  $n trace lines, all replayed"

checks "an ending signal is Esc at the next pass: whole passes kept, status 0"
for sig in USR1 TERM; do
  fly --record sig.keys --trace sig.trace
  kill -s "$sig" "$pid"
  ends_with_status 0
  [ ! -s "$dir/stderr" ] || fail "SIG$sig: stderr: $(cat "$dir/stderr")"
  esc=$(last_pass sig.keys)
  grep -q "^$esc down Esc\$" sig.keys || fail "SIG$sig: the recording does not end with Esc"
  [ "$(wc -l <sig.trace)" -eq "$esc" ] || fail "SIG$sig: $(wc -l <sig.trace) trace lines, Esc on pass $esc"
  replay sig.keys "$esc" | cmp -s - sig.trace || fail "SIG$sig: the trace does not replay"
  echo "  SIG$sig: Esc on pass $esc, the trace replays"
done

checks "a file-size limit is a failed write: one line, the flight goes on, status 1"
: >"$dir/stderr"
(ulimit -f 20 && exec "$flyover" --trace limit.trace) 2>>"$dir/stderr" &
pid=$!
wid=$(timeout 10 xdotool search --sync --onlyvisible --name '^flyover$' | head -n 1)
[ -n "$wid" ] || fail "no window appeared under ulimit -f: $(cat "$dir/stderr")"
deadline=$(( $(now_ms) + 10000 ))
until grep -q 'File too large' "$dir/stderr" || [ "$(now_ms)" -gt $deadline ]; do sleep 0.1; done
running "$pid" || fail "the run ended at the size limit: $(cat "$dir/stderr")"
xdotool windowfocus --sync "$wid" key Escape
ends_with_status 1
[ "$(cat "$dir/stderr")" = "flyover: --trace limit.trace: File too large" ] || fail "stderr: $(cat "$dir/stderr")"
[ "$(tail -c 1 limit.trace | od -An -c | tr -d ' ')" = '\n' ] || fail "limit.trace ends in a partial line"
"$capture" --frames $(( $(wc -l <limit.trace) - 1 )) --trace | cmp -s - limit.trace ||
  fail "the cut trace is not the autopilot's"
echo "  $(cat "$dir/stderr"); $(wc -c <limit.trace) bytes of whole lines"

cursor_is() {
  local expected=$1 seen="" deadline=$(( $(now_ms) + 1000 ))
  while [ "$(now_ms)" -lt $deadline ]; do
    seen=$("$xprobe" cursor)
    [ "$seen" = "$expected" ] && return 0
    sleep 0.05
  done
  fail "cursor $seen, expected $expected ($2)"
}

checks "a file that cannot be written is one line, and the flight goes on"
mkdir gone
fly --shots gone --trace /dev/full --record /dev/full
rmdir gone
xdotool key F12
sleep 0.5
kill -0 "$pid" 2>/dev/null || fail "the run ended after failures to write"
xdotool key Escape
ends_with_status 1
grep -q '^flyover: cannot save gone/flyover-[0-9]*\.png: ' "$dir/stderr" || fail "F12 failure: $(cat "$dir/stderr")"
grep -q '^flyover: --trace /dev/full: ' "$dir/stderr" || fail "trace failure: $(cat "$dir/stderr")"
grep -q '^flyover: --record /dev/full: ' "$dir/stderr" || fail "record failure: $(cat "$dir/stderr")"
[ "$(wc -l <"$dir/stderr")" -eq 3 ] || fail "more than one line each: $(cat "$dir/stderr")"
sed 's/^/  /' "$dir/stderr"

checks "F12 never replaces a file of the run's own"
# Every name F12 could take in the first 40 s is the trace, under a hard link.
mkdir taken
: >taken.trace
for n in $(seq 1 2800); do ln taken.trace "$(printf 'taken/flyover-%06d.png' "$n")"; done
fly --trace taken.trace --shots taken
xdotool key F12
sleep 0.3
xdotool key Escape
ends_with_status 0
grep -q "^flyover: cannot save taken/flyover-[0-9]*\.png: it is the file of --trace\$" "$dir/stderr" ||
  fail "F12 over the trace: $(cat "$dir/stderr")"
[ "$(stat -c %h taken.trace)" -eq 2801 ] || fail "a link to the trace was replaced"
[ "$(head -c 6 taken.trace)" = "world " ] || fail "the trace was overwritten"
sed 's/^/  /' "$dir/stderr"
# The same with the trace on standard output, which is that file.
: >"$dir/stderr"
"$flyover" --trace - --shots taken >taken.trace 2>>"$dir/stderr" &
pid=$!
wid=$(timeout 10 xdotool search --sync --onlyvisible --name '^flyover$' | head -n 1)
[ -n "$wid" ] || fail "no window appeared for --trace -: $(cat "$dir/stderr")"
xdotool windowfocus --sync "$wid" sleep 0.5 key F12 sleep 0.3 key Escape
ends_with_status 0
grep -q "^flyover: cannot save taken/flyover-[0-9]*\.png: it is the file of --trace\$" "$dir/stderr" ||
  fail "F12 over standard output's trace: $(cat "$dir/stderr")"
[ "$(stat -c %h taken.trace)" -eq 2801 ] && [ "$(head -c 6 taken.trace)" = "world " ] ||
  fail "F12 replaced standard output's trace"
sed 's/^/  /' "$dir/stderr"

checks "F12 never replaces a file its user could not write"
# As an unprivileged user where the test runs as root, who may write
# anything, from a copy of the program that user can reach: every name F12
# could take in the first 40 s is a read-only file of the user's own, in a
# folder the user may write.
mkdir -p ro/shots
for n in $(seq 1 2800); do
  printf -v name 'ro/shots/flyover-%06d.png' "$n"
  echo keep >"$name"
done
chmod 444 ro/shots/*
cp "$flyover" ro/flyover
if [ "$(id -u)" -eq 0 ]; then
  command -v setpriv >/dev/null || fail "setpriv is missing (util-linux)"
  cp "$dir/auth" ro/auth && chmod 644 ro/auth && chmod 755 "$dir" && chown -R 65534:65534 ro
  printf '#!/bin/sh\nexec setpriv --reuid=65534 --regid=65534 --clear-groups env XAUTHORITY=%s %s "$@"\n' \
    "$dir/ro/auth" "$dir/ro/flyover" >ro/as_user
else
  printf '#!/bin/sh\nexec %s "$@"\n' "$dir/ro/flyover" >ro/as_user
fi
chmod 755 ro/as_user
owner=$(stat -c %U ro/shots)
window=$flyover
flyover=$dir/ro/as_user
fly --shots ro/shots
flyover=$window
[ "$(stat -c %U "/proc/$pid")" = "$owner" ] || fail "the window runs as $(stat -c %U "/proc/$pid")"
xdotool key F12
sleep 0.3
running "$pid" || fail "the run ended after F12: $(cat "$dir/stderr")"
xdotool key Escape
ends_with_status 0
grep -q '^flyover: cannot save ro/shots/flyover-[0-9]*\.png: cannot write to it: Permission denied$' \
  "$dir/stderr" || fail "F12 over a read-only file: $(cat "$dir/stderr")"
[ "$(wc -l <"$dir/stderr")" -eq 1 ] || fail "more than one line: $(cat "$dir/stderr")"
[ "$(ls -A ro/shots | wc -l)" -eq 2800 ] || fail "F12 left a file: $(ls -A ro/shots | grep -v '^flyover-')"
[ -z "$(find ro/shots -type f ! -perm 444)" ] && [ "$(cat ro/shots/* | sort -u)" = keep ] ||
  fail "F12 changed a read-only file: $(find ro/shots -type f -newer ro/flyover)"
sed 's/^/  /' "$dir/stderr"

checks "a reader that goes away: one line, the flight goes on, status 1"
: >"$dir/stderr"
"$flyover" --trace /dev/stdout 2>>"$dir/stderr" > >(head -n 3 >head.out) &
pid=$!
wid=$(timeout 10 xdotool search --sync --onlyvisible --name '^flyover$' | head -n 1)
[ -n "$wid" ] || fail "no window appeared for --trace /dev/stdout: $(cat "$dir/stderr")"
sleep 1
running "$pid" || fail "the run ended when its reader went away: $(cat "$dir/stderr")"
xdotool windowfocus --sync "$wid" key Escape
ends_with_status 1
[ "$(cat "$dir/stderr")" = "flyover: --trace /dev/stdout: Broken pipe" ] ||
  fail "stderr: $(cat "$dir/stderr")"
[ "$(wc -l <head.out)" -eq 3 ] || fail "the reader had $(wc -l <head.out) lines"
echo "  $(cat "$dir/stderr")"

checks "a full disk: the trace ends in a whole line, keeps its mode, and replays"
if unshare -m --propagation private true 2>/dev/null; then
  # The tmpfs exists only in the program's own mount namespace; its files
  # are read through /proc/PID/root while it runs.
  mkdir small kept
  : >"$dir/stderr"
  unshare -m --propagation private sh -c '
    mount -t tmpfs -o size=20k tmpfs small || exit 77
    printf "old\n" >small/t.trace && chmod 640 small/t.trace
    exec "$0" --trace small/t.trace --record small/r.keys' "$flyover" 2>>"$dir/stderr" &
  pid=$!
  wid=$(timeout 10 xdotool search --sync --onlyvisible --name '^flyover$' | head -n 1)
  [ -n "$wid" ] || fail "no window appeared on a tmpfs: $(cat "$dir/stderr")"
  xdotool windowfocus --sync "$wid" keydown Up sleep 0.3 key Left sleep 0.2 keyup Up
  deadline=$(( $(now_ms) + 10000 ))
  until grep -q 'No space left' "$dir/stderr" || [ "$(now_ms)" -gt $deadline ]; do sleep 0.1; done
  running "$pid" || fail "the run ended when the disk was full: $(cat "$dir/stderr")"
  cp -p "/proc/$pid/root$dir/small/t.trace" "/proc/$pid/root$dir/small/r.keys" kept/ ||
    fail "cannot read the tmpfs of the run"
  xdotool key Escape
  ends_with_status 1
  [ "$(cat "$dir/stderr")" = "flyover: --trace small/t.trace: No space left on device" ] ||
    fail "stderr: $(cat "$dir/stderr")"
  [ "$(stat -c %a kept/t.trace)" = 640 ] || fail "the trace's mode became $(stat -c %a kept/t.trace)"
  for f in kept/t.trace kept/r.keys; do
    [ "$(tail -c 1 $f | od -An -c | tr -d ' ')" = '\n' ] || fail "$f ends in a partial line"
  done
  n=$(wc -l <kept/t.trace)
  replay kept/r.keys $(( n - 1 )) | cmp -s - kept/t.trace || fail "the cut trace does not replay"
  echo "  $n whole trace lines, replayed from the recording"
else
  echo "  no tmpfs may be mounted here: /dev/full above stands for a full disk"
fi

checks "the cursor, the icon"
fly
xdotool mousemove --window "$wid" 400 300
cursor_is shown "just moved"
sleep 2.2
cursor_is hidden "two seconds still"
xdotool mousemove --window "$wid" 420 310
cursor_is shown "moved again"
xdotool windowfocus --sync "$wid" key alt+Return
geometry_is 1920x1200
xdotool mousemove 800 600
cursor_is hidden "fullscreen"
xdotool windowfocus --sync "$wid" key alt+Return
geometry_is 960x720
xprop -id "$wid" _NET_WM_ICON | grep -q 'Icon (64 x 64)' || fail "no 64 x 64 icon"
xdotool key Escape
ends_with_status 0
echo "  shown while it moves, hidden after 2 s and in fullscreen; an icon of 64 x 64"

checks "--fullscreen; the minimum size; memory"
fly --fullscreen
geometry_is 1920x1200
xdotool key alt+Return
xdotool windowsize "$wid" 100 100
geometry_is 320x240
rss=$(awk '/^VmRSS/ { print $2 }' "/proc/$pid/status")
echo "  resident: $(( rss / 1024 )) MB, threads: $(awk '/^Threads/ { print $2 }' "/proc/$pid/status")"
max_mb=${FLYOVER_MAX_RSS_MB:-40}
[ "$rss" -lt $(( max_mb * 1024 )) ] || fail "resident memory $rss kB, more than $max_mb MB"
xdotool key Escape
ends_with_status 0

checks "the display goes away"
exec 3>"$dir/display"
Xvfb -displayfd 3 -nolisten tcp -screen 0 640x480x24 2>/dev/null &
server=$!
exec 3>&-
for _ in $(seq 50); do [ -s "$dir/display" ] && break; sleep 0.1; done
[ -s "$dir/display" ] || fail "a second X server did not start"
second=:$(head -n 1 "$dir/display")
for _ in $(seq 50); do DISPLAY=$second xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done
DISPLAY=$second xdotool getdisplaygeometry >/dev/null || fail "the second X server $second does not answer"
DISPLAY=$second "$flyover" 2>"$dir/stderr" &
pid=$!
# The server goes only once the window is on it: a loaded machine may take
# longer than any fixed wait to connect.
DISPLAY=$second timeout 10 xdotool search --sync --onlyvisible --name '^flyover$' >/dev/null ||
  fail "no window appeared on the second X server: $(cat "$dir/stderr")"
sleep 0.5
kill $server
ends_with_status 1
err=$(cat "$dir/stderr")
[[ $err =~ ^flyover:\ lost\ the\ display:\ .+$ ]] || fail "stderr: $err"
echo "  $err"
echo "all flight file checks passed"
