#!/usr/bin/env bash
# flyover as a screensaver hack under a virtual X server: it draws the
# autopilot's exact frames, 4:3 and centred, into a window it did not make
# and follows its size, up to a largest picture in a window of any size, on
# screens of depth 16, 24 and 30, setting nothing on it; a screen of depth 8
# and a bad $XSCREENSAVER_WINDOW are refused; a signal ends it within
# 100 ms, silently, by that signal once its trace is whole, the window's
# going with status 0; the options it cannot honour are refused; and the
# real xscreensaver, run as an unprivileged user, starts it and, in its
# log, sees it end on its signal. It draws through one shared memory segment,
# removed with the hack even when it is killed, and without one where the
# server refuses it.
#   saver_test.sh FLYOVER CAPTURE XPROBE FRAME_MATCH [memory|without-shm]
# With memory, only that its memory does not grow over a minute of flight.
# With without-shm, all the rest on servers without the MIT-SHM extension:
# the same pictures, no segment.
# Skipped or failed as x_session.sh says where the session cannot be had.
set -u
flyover=$1
capture=$2
xprobe=$3
frame_match=$4
mode=${5:-}
case $mode in
  "" | memory) shared=1 ;;
  without-shm) shared=0 server_args="-extension MIT-SHM" ;;
  *) echo "FAIL: no mode '$mode'"; exit 2 ;;
esac
. "$(dirname "$0")/../x11/x_session.sh"
. "$(dirname "$0")/../../install/xscreensaver_home.sh"
needs xscreensaver xscreensaver-command setpriv pgrep xprop xwininfo
x_session "$@"
shot=$dir/shot.ppm
after_failure() {
  [ -e "$shot" ] && cp "$shot" saver_test_failure.ppm
  [ -n "${maker:-}" ] && kill "$maker" 2>/dev/null
  [ -n "${saver:-}" ] && kill "$saver" 2>/dev/null
  [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null
  [ -n "${server:-}" ] && kill "$server" 2>/dev/null
  # A hack xscreensaver left behind is not left to fly on.
  [ -n "${home:-}" ] && pkill -KILL -u 65534 -f "^$home/flyover( |\$)"
  return 0
}

# A bare window of W x H for flyover to draw in, as a saver makes one
# (xprobe window W H [vroot]).
make_window() {
  rm -f "$dir/wid"
  "$xprobe" window "$@" >"$dir/wid" &
  maker=$!
  for _ in $(seq 50); do [ -s "$dir/wid" ] && break; sleep 0.1; done
  wid=$(cat "$dir/wid")
  [ -n "$wid" ] || fail "xprobe made no window"
}
drop_window() {
  kill "$maker"
  wait "$maker" 2>/dev/null
  maker=""
}
# Starts flyover with ARGS, its stderr in $dir/stderr, its trace in
# $dir/saver.trace, and waits for its first passes.
start_saver() {
  rm -f "$dir/saver.trace"
  "$flyover" "$@" --trace "$dir/saver.trace" 2>"$dir/stderr" &
  pid=$!
  for _ in $(seq 100); do [ -s "$dir/saver.trace" ] && break; sleep 0.05; done
  [ -s "$dir/saver.trace" ] || fail "no pass flown: $(cat "$dir/stderr")"
}
trace_lines() { wc -l <"$1"; }
# $pid's resident memory in kB; empty once it has gone.
resident() { awk '/^VmRSS/ { print $2 }' "/proc/$pid/status" 2>/dev/null; }
# The shared memory segments process $1 made that are still there, whether
# it or the server maps them.
[ -r /proc/sysvipc/shm ] || fail "no /proc/sysvipc/shm to find shared memory segments in"
segments_of() { awk -v p="$1" '$5 == p' /proc/sysvipc/shm | wc -l; }
# Expects $pid to draw through $shared segments (WHAT: after what).
draws_shared() {
  local n
  n=$(segments_of "$pid")
  [ "$n" -eq "$shared" ] || fail "$1: $n shared memory segments, expected $shared"
  echo "  $1: $n shared memory segment(s)"
}

# Waits up to 3 s for the non-black part of the window TARGET to be
# EXPECTED (X Y W H), the lines of TRACE before and after the last shot in
# $before and $after.
box_is() {
  local target=$1 expected=$2 seen="" deadline=$(( $(now_ms) + 3000 ))
  while [ "$(now_ms)" -lt $deadline ]; do
    before=$(trace_lines "$3")
    "$xprobe" shot "$target" "$shot" && seen=$("$xprobe" box "$shot")
    after=$(trace_lines "$3")
    [ "$seen" = "$expected" ] && break
    sleep 0.1
  done
  [ "$seen" = "$expected" ] && return
  [ -n "${pid:-}" ] && ! running "$pid" && fail "flyover ended: $(head -n 1 "$dir/stderr")"
  fail "picture at '$seen', expected '$expected'"
}
# Waits as box_is does, then checks that the picture is exactly a frame of
# the autopilot flight, scaled to that size, from the passes flown around
# the shot.
shows() {
  local expected=$2
  box_is "$@"
  # The line of pass P is written as P's frame goes to the screen. On a
  # screen whose channels are not 8 bits, $bits gives their widths.
  local pass
  # shellcheck disable=SC2086
  pass=$("$frame_match" "$shot" $expected $(( before > 2 ? before - 2 : 1 )) "$after" ${bits:-}) ||
    fail "the picture at $expected is no frame of passes $(( before - 2 )) to $after"
  echo "  $expected: the autopilot's pass $pass, scaled"
}

# Runs the command that follows WHAT and expects $pid gone within 100 ms,
# stderr empty: ended by the signal WHAT names (SIGTERM: status 128 + 15),
# as a hack that had not caught it would, or else with status 0.
ends_quietly() {
  local what=$1 t0 status expected=0
  [[ $what == SIG* ]] && expected=$(( 128 + $(kill -l "${what#SIG}") ))
  t0=$(now_ms)
  shift
  "$@"
  while running "$pid"; do
    [ $(( $(now_ms) - t0 )) -gt 100 ] && fail "still running 100 ms after $what"
    sleep 0.005
  done
  wait "$pid"
  status=$?
  echo "  $what: ended with status $status after $(( $(now_ms) - t0 )) ms"
  [ $status -eq $expected ] || fail "status $status after $what, expected $expected"
  [ ! -s "$dir/stderr" ] || fail "$what: said '$(head -n 1 "$dir/stderr")'"
  pid=""
}
# The trace of a run ended early is the capture tool's without keys.
flew_the_course() {
  local n
  n=$(( $(trace_lines "$dir/saver.trace") - 1 ))
  "$capture" --frames "$n" --trace | cmp -s - "$dir/saver.trace" ||
    fail "the trace of $n passes is not the autopilot's"
  echo "  its trace is the autopilot's course, $n passes"
}

# A minute of flight, for memory that grows with time: a pass that left an
# event unread in Xlib's queue cost 15 kB a second, some 900 kB in the
# minute. Warm, a pass keeps nothing it allocates and the trace goes
# straight to its file; 300 kB allows for the allocator's and Xlib's odd
# late page and still catches a leak a third the size of that one.
if [ "$mode" = memory ]; then
  checks "memory: a minute of flight after 10 s of warm-up"
  make_window 640 480
  start_saver --window-id "$wid"
  sleep 10
  warm=$(resident)
  sleep 60
  later=$(resident)
  [ -n "$warm" ] && [ -n "$later" ] || fail "no resident size read for $pid"
  echo "  resident: $warm kB warm, $later kB a minute later ($(( later - warm )) kB more)"
  [ $(( later - warm )) -le 300 ] || fail "grew by $(( later - warm )) kB in a minute"
  draws_shared "a minute later"
  ends_quietly SIGTERM kill -TERM "$pid"
  drop_window
  echo "passed"
  exit 0
fi

checks "refused with --root or --window-id, before any display is tried"
touch "$dir/keys"
while IFS='|' read -r args expected; do
  out=$(cd "$dir" && eval "env -u DISPLAY \"$flyover\" $args" 2>&1 >/dev/null)
  status=$?
  [ $status -eq 2 ] || fail "$args: status $status, expected 2"
  [[ $out == "flyover: $expected"* ]] || fail "$args: said '$(head -n 1 <<<"$out")'"
  [ "$(grep -c '^flyover:' <<<"$out")" -eq 1 ] || fail "$args: more than one message"
done <<'CASES'
--root --record r.keys|--record cannot be used with --root
--root --play keys|--play cannot be used with --root
--window-id 0x400001 --shots .|--shots cannot be used with --window-id
--window-id 12 --fullscreen|--fullscreen cannot be used with --window-id
--window-id 0x|--window-id: '0x' is not an X window id
--window-id 0|--window-id: '0' is not an X window id
--window-id 12abc|--window-id: '12abc' is not an X window id
CASES
[ ! -e "$dir/r.keys" ] || fail "a refused run made r.keys"
out=$("$flyover" --help) || fail "--help failed"
for word in --root --window-id; do
  [[ $out == *"$word"* ]] || fail "--help does not mention $word"
done
echo "  refused, one message and status 2 each; --help lists both"

checks "--window-id of a small window (a preview), resized while it draws"
make_window 200 150
xprop -id "$wid" >"$dir/props.before"
start_saver --window-id "$wid"
shows "$wid" "0 0 200 150" "$dir/saver.trace"
# The pointer over the window keeps its cursor, and the window its
# properties: flyover sets no cursor, name or hint on it.
xdotool mousemove 100 75
[ "$("$xprobe" cursor)" = shown ] || fail "the cursor is hidden over the window"
xprop -id "$wid" | diff "$dir/props.before" - >/dev/null ||
  fail "flyover changed the window's properties: $(xprop -id "$wid" | diff "$dir/props.before" - | head -n 3)"
xdotool windowsize "$wid" 400 200
shows "$wid" "66 0 267 200" "$dir/saver.trace"
xdotool windowsize "$wid" 640 600
shows "$wid" "0 60 640 480" "$dir/saver.trace"
draws_shared "resized twice"
ends_quietly SIGTERM kill -TERM "$pid"
flew_the_course

checks "SIGINT, SIGHUP and every other signal that would end it where it stands end it as quietly"
for sig in INT HUP USR1 USR2 ALRM VTALRM PROF XCPU; do
  start_saver --window-id "$((wid))"  # in decimal this time
  ends_quietly "SIG$sig" kill -"$sig" "$pid"
  flew_the_course
done

checks "FLYOVER_SPAN_PATH is read, as in the window"
FLYOVER_SPAN_PATH=bogus start_saver --window-id "$wid"
kill -TERM "$pid"
wait "$pid"
pid=""
grep -q '^FLYOVER_SPAN_PATH=bogus: not a span path' "$dir/stderr" && [ "$(wc -l <"$dir/stderr")" -eq 1 ] ||
  fail "an unknown build: '$(cat "$dir/stderr")'"
echo "  $(cat "$dir/stderr")"

checks "killed, it leaves no shared memory segment"
start_saver --window-id "$wid"
draws_shared "flying"
killed=$pid
kill -KILL "$pid"
wait "$pid" 2>/dev/null
pid=""
# The server lets go of the segment once it sees the connection closed.
for _ in $(seq 50); do [ "$(segments_of "$killed")" -eq 0 ] && break; sleep 0.02; done
[ "$(segments_of "$killed")" -eq 0 ] || fail "a segment is left a second after SIGKILL"
echo "  none left after SIGKILL"

checks "the window destroyed under it"
start_saver --window-id "$wid"
ends_quietly "the window's end" drop_window
flew_the_course
"$flyover" --window-id "$wid" 2>"$dir/stderr"
status=$?
[ $status -eq 2 ] && grep -q "^flyover: there is no window $wid" "$dir/stderr" ||
  fail "a window that is not there: status $status, '$(cat "$dir/stderr")'"
echo "  a window id that is not there: status 2, $(cat "$dir/stderr")"

# Flies with XSCREENSAVER_WINDOW set to $1 (empty: as unset) and the
# options that follow, and expects PICTURE in $wid.
drawn_in() {
  local env=$1 picture=$2
  shift 2
  XSCREENSAVER_WINDOW=$env start_saver "$@"
  shows "$wid" "$picture" "$dir/saver.trace"
  ends_quietly SIGTERM kill -TERM "$pid"
}

checks "--root draws in \$XSCREENSAVER_WINDOW, --window-id over it, else in a virtual root"
make_window 300 300
drawn_in "$wid" "0 37 300 225" --root
# Its value is read as --window-id's is; a bad one flies nowhere.
for bad in -1 " $wid" 0x "${wid}z"; do
  XSCREENSAVER_WINDOW=$bad timeout 5 "$flyover" --root 2>"$dir/stderr"
  status=$?
  [ $status -eq 2 ] && [ "$(cat "$dir/stderr")" = "flyover: XSCREENSAVER_WINDOW is not a window id: '$bad'" ] ||
    fail "XSCREENSAVER_WINDOW='$bad': status $status, '$(cat "$dir/stderr")'"
done
drawn_in 0x1 "0 37 300 225" --root --window-id "$wid"
drop_window
make_window 320 240 vroot
drawn_in "" "0 0 320 240" --root
drop_window

checks "windows larger than the largest picture, and back"
# The screen shows the part of the window moved over it: the picture's
# top-left corner at 100, 100 on it, then its bottom-right at 1820, 1100.
# The largest picture is 5760 x 4320; X draws no pixel past 32767.
root=$(xwininfo -root | awk '/Window id:/ { print $4 }')
make_window 640 480
start_saver --window-id "$wid"
while read -r w h x y; do
  "$xprobe" place "$wid" $(( 100 - x )) $(( 100 - y )) "$w" "$h" || fail "xprobe place"
  box_is "$root" "100 100 1820 1100" "$dir/saver.trace"
  "$xprobe" place "$wid" $(( 1820 - x - 5760 )) $(( 1100 - y - 4320 )) "$w" "$h" ||
    fail "xprobe place"
  box_is "$root" "0 0 1820 1100" "$dir/saver.trace"
  running "$pid" || fail "ended in a window of $w x $h: $(cat "$dir/stderr")"
  echo "  $w x $h: 5760 x 4320 at $x, $y; resident $(( $(resident) / 1024 )) MB"
done <<'SIZES'
27000 20250 10620 7965
65535 65535 13503 14223
SIZES
"$xprobe" place "$wid" 0 0 640 480 || fail "xprobe place"
shows "$wid" "0 0 640 480" "$dir/saver.trace"
draws_shared "back from the largest picture"
# The largest picture's 100 MB given back, down to what a 640 x 480 one takes.
max_mb=${FLYOVER_MAX_RSS_MB:-40}
rss=$(resident)
echo "  resident again: $(( rss / 1024 )) MB"
[ "$rss" -lt $(( max_mb * 1024 )) ] || fail "resident memory $rss kB, more than $max_mb MB"
ends_quietly SIGTERM kill -TERM "$pid"
drop_window

checks "the real xscreensaver, as an unprivileged user"
# Its settings in a home of its own, flyover with the arguments its
# description gives and --trace, so that the course can be checked. It
# launches no hack as root.
xml=$(dirname "$0")/../../../host/saver/flyover.xml
hack_args=$(sed -n 's/.*<command arg="\([^"]*\)".*/\1/p' "$xml")
[ "$hack_args" = "--root" ] || fail "flyover.xml gives the hack '$hack_args'"
home=$dir/nobody
xscreensaver_home "$home" "$home/flyover $hack_args --trace $home/xs.trace"
# A copy of the program where the user can run it: the build may be in a
# home it cannot enter.
cp "$flyover" "$home/flyover"
cp "$dir/auth" "$dir/auth.nobody"
chmod 755 "$dir"
chmod 644 "$dir/auth.nobody"
chown -R 65534:65534 "$home"
as_nobody() {
  setpriv --reuid=65534 --regid=65534 --clear-groups \
    env HOME="$home" XAUTHORITY="$dir/auth.nobody" DISPLAY="$DISPLAY" "$@"
}
as_nobody "$home/flyover" --help >/dev/null || fail "the user nobody cannot run $home/flyover"
xscreensaver_flies "$home" "$dir/xs.log" -verbose
root=$(xwininfo -root | awk '/Window id:/ { print $4 }')
# 1920 x 1200: a 1600 x 1200 picture between bars.
shows "$root" "160 0 1600 1200" "$home/xs.trace"
# xscreensaver stops a hack with SIGTERM; -cycle has it stop this one and
# start the next (the same, in mode one), and -verbose logs how the one it
# stopped ended: "exited normally with SIGTERM" where the signal ended it,
# "exited abnormally with status 0" where it exited by itself. The hacks'
# ids are read from its log: other users' processes may be called flyover
# too.
forked() { sed -n "s|.*: forked \"$home/flyover .* in pid \([0-9]*\) .*|\1|p" "$dir/xs.log"; }
first=$(forked | tail -n 1)
[ -n "$first" ] || fail "xscreensaver -verbose logged no flyover started: $(tail -n 3 "$dir/xs.log")"
as_nobody xscreensaver-command -cycle >/dev/null || fail "xscreensaver-command -cycle"
ended=""
for _ in $(seq 250); do
  ended=$(grep -F "child pid $first (" "$dir/xs.log")
  [ -n "$ended" ] && break
  sleep 0.02
done
[ -n "$ended" ] ||
  fail "xscreensaver logged no end of flyover (pid $first) 5 s after -cycle: $(grep -F 'child pid' "$dir/xs.log" | tail -n 3)"
[[ $ended == *") exited normally with SIGTERM" ]] || fail "xscreensaver logged: $ended"
echo "  after -cycle, xscreensaver -verbose logged: ${ended#xscreensaver-gfx: }"
hack=$(forked | tail -n 1)
[ "$hack" != "$first" ] && running "$hack" ||
  fail "xscreensaver started no flyover again after -cycle: $(tail -n 3 "$dir/xs.log")"
t0=$(now_ms)
as_nobody xscreensaver-command -deactivate >/dev/null || fail "xscreensaver-command -deactivate"
# A hack that has exited may stay a zombie where nothing reaps orphans; it
# no longer runs. Other tests may run a flyover as this user meanwhile; this
# test's copy is the one in its home.
ours() { pgrep -u 65534 -f "^$home/flyover( |\$)" "$@"; }
flyover_left() { running "$hack" || ours -r R,S,D,T >/dev/null; }
# What is left, and where it waits, for a failure to name.
left_behind() {
  local p
  for p in $( (ours; [ -e "/proc/$hack" ] && echo "$hack") | sort -u); do
    echo "pid $p ($([ "$p" = "$hack" ] && echo "the hack" || echo "another")):" \
      "$(cut -d' ' -f3 "/proc/$p/stat" 2>/dev/null) in $(cat "/proc/$p/wchan" 2>/dev/null)," \
      "$(tr '\0' ' ' <"/proc/$p/cmdline" 2>/dev/null)"
  done
  grep -F -e 'xscreensaver-gfx' -e 'DEACTIVATE' "$dir/xs.log" | tail -n 6
}
while flyover_left; do
  [ $(( $(now_ms) - t0 )) -gt 5000 ] &&
    fail "flyover still runs 5 s after -deactivate: $(left_behind)"
  sleep 0.02
done
echo "  gone $(( $(now_ms) - t0 )) ms after -deactivate, no flyover left"
kill "$saver"
wait "$saver" 2>/dev/null
saver=""

# Starts a second X server of depth $1 (and of size $2), as the user the
# command $3 runs it as, and points DISPLAY at it.
second_server() {
  rm -f "$dir/second"
  # shellcheck disable=SC2086
  ${3:-} Xvfb -displayfd 3 -nolisten tcp -screen 0 "${2:-400x300}x$1" ${server_args:-} \
    3>"$dir/second" 2>/dev/null &
  server=$!
  for _ in $(seq 50); do [ -s "$dir/second" ] && break; sleep 0.1; done
  [ -s "$dir/second" ] || fail "a second X server of depth $1 did not start"
  export DISPLAY=:$(head -n 1 "$dir/second")
}
end_second_server() {
  kill "$server"
  wait "$server" 2>/dev/null
  server=""
  export DISPLAY=$first_display
}
first_display=$DISPLAY

checks "screens of depth 16 and 30: the same frames in their channels; depth 8 refused"
for screen in "16 5 6 5" "30 10 10 10"; do
  read -r depth r g b <<<"$screen"
  second_server "$depth"
  bits="$r $g $b"
  start_saver --root
  shows "$(xwininfo -root | awk '/Window id:/ { print $4 }')" "0 0 400 300" "$dir/saver.trace"
  draws_shared "depth $depth"
  ends_quietly SIGTERM kill -TERM "$pid"
  bits=""
  end_second_server
done
# Refused before the run, as the window is when it cannot open: the trace
# it names is left as it was.
second_server 8
echo precious >"$dir/keep.trace"
timeout 5 "$flyover" --root --trace "$dir/keep.trace" 2>"$dir/stderr"
status=$?
[ $status -eq 2 ] && [ "$(wc -l <"$dir/stderr")" -eq 1 ] &&
  grep -qx 'flyover: window 0x[0-9a-f]*: cannot draw in a window of depth 8' "$dir/stderr" ||
  fail "depth 8: status $status, '$(cat "$dir/stderr")'"
[ "$(cat "$dir/keep.trace")" = precious ] ||
  fail "depth 8: the trace now holds '$(head -n 1 "$dir/keep.trace")'"
echo "  depth 8: status 2, $(cat "$dir/stderr"); the trace as it was"
end_second_server

if [ "$shared" -eq 1 ]; then
  checks "a server that cannot map the segment: the same picture without one"
  # A server of another user refuses a segment only its maker may map, as
  # one on another machine refuses any.
  second_server 24 400x300 "setpriv --reuid=65534 --regid=65534 --clear-groups"
  start_saver --root
  shows "$(xwininfo -root | awk '/Window id:/ { print $4 }')" "0 0 400 300" "$dir/saver.trace"
  shared=0 draws_shared "refused"
  ends_quietly SIGTERM kill -TERM "$pid"
  end_second_server
fi

checks "the display itself goes away: as in the window"
second_server 24 640x480
"$flyover" --root 2>"$dir/stderr" &
pid=$!
sleep 1
kill "$server"
server=""
export DISPLAY=$first_display
wait "$pid"
status=$?
[ $status -eq 1 ] && grep -q '^flyover: lost the display: ' "$dir/stderr" ||
  fail "status $status, '$(cat "$dir/stderr")'"
echo "  status 1, $(cat "$dir/stderr")"
echo "passed"
