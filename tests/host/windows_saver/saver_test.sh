#!/usr/bin/env bash
# flyover.scr under Wine on a virtual X server, started as Windows starts a
# screensaver: /s covers the screen and ends on a key, a click or a real mouse
# move (not a twitch); /c shows its note and ends when it is dismissed; a
# preview with no window to draw in, and arguments it cannot read, end at once
# with a message. The preview itself cannot be tried: a window inside another
# program's window does not show under Wine.
#   tests/host/windows_saver/saver_test.sh WINDOWS_BUILD [NATIVE_BUILD]
# With NATIVE_BUILD, a Linux build of the tests, the picture is read back
# with its xprobe and frame_match: the flight's own frame, 4:3 between bars,
# and no cursor. Without it those checks are skipped and say so.
# Wine runs through scripts/wine-run, in its prefix (or $WINEPREFIX): one
# that no other X display uses meanwhile. Status 77 (skipped) where a tool is
# not installed.
set -u
here=$(cd "$(dirname "$0")" && pwd)
wine_run=$here/../../../scripts/wine-run
build=${1:?usage: saver_test.sh WINDOWS_BUILD [NATIVE_BUILD]}
native=${2:-}
scr=$build/flyover.scr

skip() { echo "SKIP: $*"; exit 77; }
fail() {
  echo "FAIL: $*"
  [ -s "$dir/out" ] && sed 's/^/  said: /' "$dir/out" | tail -n 5
  exit 1
}
for tool in Xvfb xdotool xwininfo wine; do
  command -v $tool >/dev/null || skip "$tool is not installed (apt-get install xvfb xdotool x11-utils wine)"
done
[ -f "$scr" ] || { echo "FAIL: no $scr"; exit 1; }
xprobe="" frame_match=""
if [ -n "$native" ]; then
  xprobe=$native/tests/host/xprobe frame_match=$native/tests/host/frame_match
  [ -x "$xprobe" ] && [ -x "$frame_match" ] || { echo "FAIL: no xprobe, frame_match in $native"; exit 1; }
fi

dir=$(mktemp -d)
pid="" xvfb=""
cleanup() {
  [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  rm -rf "$dir"
}
trap cleanup EXIT
Xvfb -displayfd 3 -screen 0 1280x1024x24 3>"$dir/display" 2>"$dir/xvfb.log" &
xvfb=$!
for _ in $(seq 100); do
  [ -s "$dir/display" ] && break
  kill -0 $xvfb 2>/dev/null || break
  sleep 0.1
done
[ -s "$dir/display" ] || fail "the virtual X server did not start: $(tail -n 2 "$dir/xvfb.log")"
export DISPLAY=:$(cat "$dir/display")

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
running() { [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; }

start() {
  "$wine_run" "$scr" "$@" >"$dir/out" 2>&1 &
  pid=$!
}
# The id of the top-level window called NAME that the program shows, once
# it shows; its geometry in $geometry (WxH+X+Y).
window_named() {
  local name=$1 line
  for _ in $(seq 300); do
    line=$(xwininfo -root -tree | grep -F "\"$name\": (\"flyover.scr\"" | head -n 1)
    if [ -n "$line" ]; then
      wid=$(awk '{print $1}' <<<"$line")
      geometry=$(grep -oE '[0-9]+x[0-9]+\+-?[0-9]+\+-?[0-9]+' <<<"$line" | head -n 1)
      return 0
    fi
    running || fail "ended with no window called '$name'"
    sleep 0.1
  done
  fail "no window called '$name' in 30 s"
}
# Expects the program to end within 15 s of `what`, with STATUS (0).
ends() {
  local what=$1 want=${2:-0} t0 status
  t0=$(now_ms)
  while running; do
    [ $(( $(now_ms) - t0 )) -gt 15000 ] && fail "still running 15 s after $what"
    sleep 0.05
  done
  wait "$pid"
  status=$?
  pid=""
  echo "  $what: ended with status $status after $(( $(now_ms) - t0 )) ms"
  [ "$status" -eq "$want" ] || fail "status $status after $what, not $want"
}
said() { grep -qF "$1" "$dir/out" || fail "did not say '$1'"; }

# The frame is checked byte for byte where our own scaler draws it, on SDL's
# software renderer; Direct3D's linear step (Wine's, through OpenGL) rounds
# its own way, so there the picture is checked for place and content.
echo "/s on the software renderer: the whole screen, the flight's frame 4:3 between bars"
xdotool mousemove 640 512
SDL_RENDER_DRIVER=software start /s
window_named flyover
[ "$geometry" = "1280x1024+0+0" ] || fail "the window is $geometry, not the screen's 1280x1024+0+0"
if [ -n "$xprobe" ]; then
  # Hidden once the window is there, which SDL makes first.
  for _ in $(seq 30); do
    [ "$("$xprobe" cursor)" = hidden ] && break
    sleep 0.1
  done
  [ "$("$xprobe" cursor)" = hidden ] || fail "the cursor shows"
  # The flight's frames, each the same size: one of them, scaled as the
  # hosts scale it, pixel for pixel (a frame caught half drawn is taken again).
  matched=""
  for _ in 1 2 3; do
    sleep 1
    "$xprobe" shot "$wid" "$dir/shot.ppm" || fail "cannot read the window back"
    box=$("$xprobe" box "$dir/shot.ppm")
    [ "$box" = "0 32 1280 960" ] || continue
    if pass=$("$frame_match" "$dir/shot.ppm" 0 32 1280 960 1 5000 2>"$dir/match"); then
      matched=$pass
      break
    fi
  done
  [ "$box" = "0 32 1280 960" ] || fail "the picture is at $box, not 0 32 1280 960 (4:3 between bars)"
  [ -n "$matched" ] || fail "the picture is no frame of the flight: $(cat "$dir/match")"
  echo "  the picture: 1280 x 960 between bars of 32, the frame of pass $matched, no cursor"
else
  echo "  (the picture not read back: no NATIVE_BUILD with xprobe and frame_match)"
fi
# The pointer twitching by a pixel or two is no reason to stop.
xdotool mousemove_relative 2 2
sleep 1
xdotool mousemove_relative -- -3 -1
sleep 1
running || fail "ended on a move of two pixels"
xdotool key space
ends "a key"

echo "-S on the default renderer: the picture between bars; ends on a click"
start -S
window_named flyover
[ "$geometry" = "1280x1024+0+0" ] || fail "the window is $geometry, not the screen's 1280x1024+0+0"
sleep 1
if [ -n "$xprobe" ]; then
  "$xprobe" shot "$wid" "$dir/shot.ppm" || fail "cannot read the window back"
  box=$("$xprobe" box "$dir/shot.ppm")
  [ "$box" = "0 32 1280 960" ] || fail "the picture is at $box, not 0 32 1280 960 (4:3 between bars)"
  read -r sky terrain black < <("$xprobe" kinds "$dir/shot.ppm" 0 32 1280 960)
  [ $(( sky + terrain )) -ge 90 ] && [ "$sky" -gt 0 ] && [ "$terrain" -gt 0 ] ||
    fail "the picture is $sky % sky, $terrain % terrain, $black % black: no landscape"
  echo "  the picture: at $box, $sky % sky and $terrain % terrain"
fi
xdotool click 1
ends "a click"

echo "/s: ends on a move of the mouse"
xdotool mousemove 640 512
start /s
window_named flyover
sleep 1
xdotool mousemove 900 700
ends "a mouse move"

echo "/c and no argument: the note that there is nothing to set, until it is dismissed"
for args in "/c" "/C:12345" ""; do
  # shellcheck disable=SC2086
  start $args
  window_named "flyover screensaver"
  case $geometry in 1280x1024*) fail "the note covers the screen" ;; esac
  xdotool windowfocus --sync "$wid" key Return
  ends "Return in the note${args:+ of $args}"
done

echo "what cannot be shown ends at once, saying why"
start /p 12345
ends "/p 12345 (no such window)" 2
said "there is no window 12345"
start /p:0
ends "/p:0" 2
said "'0' is not a window handle"
start /x
ends "/x" 2
said "usage: flyover.scr"
echo "PASS"
