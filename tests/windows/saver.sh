#!/usr/bin/env bash
# flyover.scr under Wine on a virtual X server, started as Windows starts a
# screensaver: /s covers the screen and ends on a key, a click or a real mouse
# move (not a twitch); /c shows its note and ends when it is dismissed; a
# preview with no window to draw in, and arguments it cannot read, end at once
# with a message. The preview itself cannot be tried: a window inside another
# program's window does not show under Wine.
#   tests/windows/saver.sh WINDOWS_BUILD LINUX_BUILD
# The picture is read back with the Linux build's xprobe and frame_match:
# the flight's own frame, 4:3 between bars, and no cursor.
# shellcheck source-path=SCRIPTDIR source=common.sh
. "$(dirname "$0")/common.sh"
build=${1:?usage: saver.sh WINDOWS_BUILD LINUX_BUILD}
native=${2:?usage: saver.sh WINDOWS_BUILD LINUX_BUILD}
scr=$build/flyover.scr
[ -f "$scr" ] || fail "no $scr"
xprobe=$native/tests/host/xprobe frame_match=$native/tests/host/frame_match
if [ ! -x "$xprobe" ] || [ ! -x "$frame_match" ]; then fail "no xprobe, frame_match in $native"; fi
# What the program said, with the reason it failed.
fail() {
  echo "FAIL: $*"
  [ -s "$dir/out" ] && sed 's/^/  said: /' "$dir/out" | tail -n 5
  exit 1
}
pid=""
trap '[ -n "$pid" ] && kill -9 "$pid" 2>/dev/null; rm -rf "$dir"' EXIT

# What Explorer, the settings dialog and the loader read of each program:
# the icon at every size, the version, the manifest, the screensaver's name.
echo "the programs' resources"
windres=x86_64-w64-mingw32-windres
for program in flyover.exe flyover-capture.exe flyover.scr; do
  [ -f "$build/$program" ] || fail "no $build/$program"
  rc=$($windres -i "$build/$program" -O rc | grep -v '^  0x')
  for want in '"\020\020\000\000", 1, 32' '"\000\000\000\000", 1, 32' \
    "VALUE \"OriginalFilename\", \"$program\"" "VALUE \"FileVersion\", \"" \
    '>PerMonitorV2</dpiAwareness>' '>UTF-8</activeCodePage>' 'Microsoft.Windows.Common-Controls'; do
    grep -qF -- "$want" <<<"$rc" || fail "$program has no $want in its resources"
  done
  echo "  $program: icon 16 to 256, version $(grep -oE 'FILEVERSION [0-9, ]+' <<<"$rc" | head -n 1 | cut -d' ' -f2-), manifest"
done
$windres -i "$scr" -O rc | grep -A3 STRINGTABLE | grep -qF '1, "Flyover"' ||
  fail "flyover.scr has no name for the settings dialog's list"

# The checks below know where the picture goes on this screen.
screen=$(xdotool getdisplaygeometry 2>/dev/null) || fail "the X server on $DISPLAY does not answer"
[ "$screen" = "1280 1024" ] || fail "the screen is $screen, not the 1280 1024 these checks expect"

running() { [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; }

start() {
  run_win "$scr" "$@" >"$dir/out" 2>&1 &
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
"$xprobe" shot "$wid" "$dir/shot.ppm" || fail "cannot read the window back"
box=$("$xprobe" box "$dir/shot.ppm")
[ "$box" = "0 32 1280 960" ] || fail "the picture is at $box, not 0 32 1280 960 (4:3 between bars)"
read -r sky terrain black < <("$xprobe" kinds "$dir/shot.ppm" 0 32 1280 960)
if [ $(( sky + terrain )) -lt 90 ] || [ "$sky" -eq 0 ] || [ "$terrain" -eq 0 ]; then
  fail "the picture is $sky % sky, $terrain % terrain, $black % black: no landscape"
fi
echo "  the picture: at $box, $sky % sky and $terrain % terrain"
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
run_win "$host" "Z:${scr_path//\//\\}" 2>&1 | tr -d '\r' >"$dir/out"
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
