#!/usr/bin/env bash
# flyover.scr under Wine on a virtual X server, started as Windows starts a
# screensaver: /s covers the screen and ends on a key, a click or a real mouse
# move (not a twitch); /c shows its note and ends when it is dismissed; a
# preview with no window to draw in, and arguments it cannot read, end at once
# with a message. The preview itself cannot be tried: a window inside another
# program's window does not show under Wine.
#   tests/windows/saver.sh WINDOWS_BUILD [LINUX_BUILD]
# With LINUX_BUILD, a Linux build of the tests, the picture is read back
# with its xprobe and frame_match: the flight's own frame, 4:3 between bars,
# and no cursor. Without it those checks are skipped and say so.
# Run by scripts/test-windows (FLYOVER_WINE_RUN set), it uses that run's X
# server and Wine prefix. Run alone, it starts a virtual X server of its own
# and uses $WINEPREFIX or else a prefix of this test's own: Wine's desktop in
# a prefix stays on the X display that first used it, and other tests'
# servers come and go meanwhile. Status 77 (skipped) where a tool is not
# installed.
set -u
here=$(cd "$(dirname "$0")" && pwd)
wine_run=${FLYOVER_WINE_RUN:-$here/../../scripts/wine-run}
build=${1:?usage: saver.sh WINDOWS_BUILD [LINUX_BUILD]}
native=${2:-}
scr=$build/flyover.scr
own_display=1
if [ -n "${FLYOVER_WINE_RUN:-}" ]; then
  if [ -z "${DISPLAY:-}" ] || [ -z "${WINEPREFIX:-}" ]; then
    echo "FAIL: FLYOVER_WINE_RUN is set without DISPLAY and WINEPREFIX"
    exit 1
  fi
  own_display=0
else
  export WINEPREFIX=${WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/flyover/wine-saver-test}
fi

skip() { echo "SKIP: $*"; exit 77; }
fail() {
  echo "FAIL: $*"
  [ -n "${dir:-}" ] && [ -s "$dir/out" ] && sed 's/^/  said: /' "$dir/out" | tail -n 5
  exit 1
}
windres=x86_64-w64-mingw32-windres
for tool in Xvfb xdotool wine $windres; do
  command -v "$tool" >/dev/null || skip "$tool is not installed (apt-get install xvfb xdotool wine mingw-w64)"
done
[ -f "$scr" ] || { echo "FAIL: no $scr"; exit 1; }
xprobe="" frame_match=""
if [ -n "$native" ]; then
  xprobe=$native/tests/host/xprobe frame_match=$native/tests/host/frame_match
  if [ ! -x "$xprobe" ] || [ ! -x "$frame_match" ]; then
    echo "FAIL: no xprobe, frame_match in $native"
    exit 1
  fi
fi

# What Explorer, the settings dialog and the loader read of each program:
# the icon at every size, the version, the manifest, the screensaver's name.
echo "the programs' resources"
for program in flyover.exe flyover-capture.exe flyover.scr; do
  [ -f "$build/$program" ] || { echo "  ($program not built)"; continue; }
  rc=$($windres -i "$build/$program" -O rc | grep -v '^  0x')
  for want in '"\020\020\000\000", 1, 32' '"\000\000\000\000", 1, 32' \
    "VALUE \"OriginalFilename\", \"$program\"" "VALUE \"FileVersion\", \"" \
    '>PerMonitorV2</dpiAwareness>' '>UTF-8</activeCodePage>' 'Microsoft.Windows.Common-Controls'; do
    grep -qF -- "$want" <<<"$rc" || { echo "FAIL: $program has no $want in its resources"; exit 1; }
  done
  echo "  $program: icon 16 to 256, version $(grep -oE 'FILEVERSION [0-9, ]+' <<<"$rc" | head -n 1 | cut -d' ' -f2-), manifest"
done
$windres -i "$scr" -O rc | grep -A3 STRINGTABLE | grep -qF '1, "Flyover"' ||
  { echo "FAIL: flyover.scr has no name for the settings dialog's list"; exit 1; }

dir=$(mktemp -d)
pid="" xvfb=""
cleanup() {
  [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  rm -rf "$dir"
}
trap cleanup EXIT
if [ $own_display -eq 1 ]; then
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$dir/display" 2>"$dir/xvfb.log" &
  xvfb=$!
  for _ in $(seq 100); do
    [ -s "$dir/display" ] && break
    kill -0 $xvfb 2>/dev/null || break
    sleep 0.1
  done
  [ -s "$dir/display" ] || fail "the virtual X server did not start: $(tail -n 2 "$dir/xvfb.log")"
  DISPLAY=:$(cat "$dir/display")
  export DISPLAY
fi
# The checks below know where the picture goes on this screen.
screen=$(xdotool getdisplaygeometry 2>/dev/null) || fail "the X server on $DISPLAY does not answer"
[ "$screen" = "1280 1024" ] || fail "the screen is $screen, not the 1280 1024 these checks expect"

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
running() { [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; }

start() {
  "$wine_run" "$scr" "$@" >"$dir/out" 2>&1 &
  pid=$!
}
# The id of the top-level window called NAME that the program shows, once
# it shows; its geometry in $geometry (WxH+X+Y).
window_named() {
  local name=$1 X Y WIDTH HEIGHT
  for _ in $(seq 300); do
    wid=$(xdotool search --onlyvisible --name "^$name\$" 2>/dev/null | head -n 1)
    if [ -n "$wid" ]; then
      eval "$(xdotool getwindowgeometry --shell "$wid" | grep -E "^(X|Y|WIDTH|HEIGHT)=")"
      geometry=${WIDTH}x$HEIGHT+$X+$Y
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
  echo "  (the picture not read back: no LINUX_BUILD with xprobe and frame_match)"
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
  if [ $(( sky + terrain )) -lt 90 ] || [ "$sky" -eq 0 ] || [ "$terrain" -eq 0 ]; then
    fail "the picture is $sky % sky, $terrain % terrain, $black % black: no landscape"
  fi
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

# The picture in the preview does not show under Wine; its life does: it
# runs while the dialog's box is there and ends, with status 0, once it goes.
echo "/p HWND: a window inside the settings dialog's box, until the box goes"
host=$build/preview_host.exe
[ -f "$host" ] || fail "no $host: build the tests"
# Wine's drive Z: is the root of the Unix tree.
scr_path=$(cd "$(dirname "$scr")" && pwd)/flyover.scr
# Its lines end in CR LF, as a Windows program's text does.
"$wine_run" "$host" "Z:${scr_path//\//\\}" 2>&1 | tr -d '\r' >"$dir/out"
[ "${PIPESTATUS[0]}" -eq 0 ] || fail "preview_host: $(tr '\n' ' ' <"$dir/out")"
for want in running child "ended 0"; do
  grep -qx "$want" "$dir/out" || fail "preview_host did not say '$want': $(tr '\n' ' ' <"$dir/out")"
done
echo "  ran inside the box and ended with status 0 when it went"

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
# The manifest's code page: the argument reaches the program, and its
# message, as the UTF-8 it was (in Windows' default code page the Cyrillic
# letter would be a question mark).
start /ж
ends "/ж" 2
said "'/ж' is not"
echo "PASS"
