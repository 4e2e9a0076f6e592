#!/usr/bin/env bash
# The window end to end under a virtual X server: the picture is there at
# 4:3 with its bars, sharp, follows resizing and Alt+Enter; Esc and the close
# button end the run with status 0 within a second.
#   window_test.sh FLYOVER XPROBE
# Skipped or failed as x_session.sh says where the session cannot be had.
set -u
flyover=$1
xprobe=$2
. "$(dirname "$0")/../x11/x_session.sh"
# Keep the last screenshot where ctest ran, to look at.
after_failure() { [ -n "${shot:-}" ] && [ -e "$shot" ] && cp "$shot" window_test_failure.ppm; }
x_session "$@"
shot=$dir/shot.ppm

# Waits up to 3 s for the non-black part of the window to be EXPECTED.
picture_at() {
  local expected=$1 seen="" deadline=$(( $(now_ms) + 3000 ))
  while [ "$(now_ms)" -lt $deadline ]; do
    "$xprobe" shot "$wid" "$shot" && seen=$("$xprobe" box "$shot")
    [ "$seen" = "$expected" ] && return 0
    sleep 0.1
  done
  fail "picture at '$seen', expected '$expected'"
}

# Mostly blue sky along the top of the picture and mostly terrain along the
# bottom: the picture is the right way up and in colour. Now and then the
# flight passes close to a hill that fills the top for a moment; the check
# waits for a frame with sky (up to 3 s).
colours_right() {
  local x=$1 y=$2 w=$3 h=$4 band=$(( $4 / 20 )) sky black terrain top bottom deadline=$(( $(now_ms) + 3000 ))
  while [ "$(now_ms)" -lt $deadline ]; do
    "$xprobe" shot "$wid" "$shot"
    read -r sky _ black < <("$xprobe" kinds "$shot" "$x" "$y" "$w" "$band")
    top="$sky % sky, $black % black"
    read -r _ terrain _ < <("$xprobe" kinds "$shot" "$x" $(( y + h - band )) "$w" "$band")
    bottom="$terrain % terrain"
    [ "$sky" -ge 60 ] && [ "$black" -eq 0 ] && [ "$terrain" -ge 60 ] && return 0
    sleep 0.05
  done
  fail "top of the picture: $top; bottom: $bottom"
}

# Blocks of BW x BH in the picture that are not one colour; expects none.
sharp() {
  local n
  n=$("$xprobe" uneven "$shot" "$@")
  [ "$n" = 0 ] || fail "$n blocks of $5 x $6 are blurred in a picture at $1 $2 $3 $4"
}

stops_within_a_second() { ends_within 1000 "$1" "$2"; }

checks "default window"
start
geometry_is 960x720
picture_at "0 0 960 720"
colours_right 0 0 960 720
sharp 0 0 960 720 3 1  # 960 is 320 x 3 exactly: no blending across
cp "$shot" "$dir/default.ppm"

checks "bars where the window is wider, then taller, than 4:3"
xdotool windowsize "$wid" 1200 720
picture_at "120 0 960 720"
colours_right 120 0 960 720
xdotool windowsize "$wid" 800 900
picture_at "0 150 800 600"
colours_right 0 150 800 600

checks "a size below the minimum: held at 320 x 240 and drawn whole"
xdotool windowsize "$wid" 100 100
geometry_is 320x240
picture_at "0 0 320 240"
colours_right 0 0 320 240

checks "an exact multiple is plain nearest scaling"
xdotool windowmove "$wid" 0 0 windowsize "$wid" 1600 1200
picture_at "0 0 1600 1200"
sharp 0 0 1600 1200 5 6

checks "Alt+Enter to fullscreen and back"
xdotool windowsize "$wid" 960 720
geometry_is 960x720
xdotool windowfocus --sync "$wid"
xdotool key alt+Return
geometry_is 1920x1200
picture_at "160 0 1600 1200"
colours_right 160 0 1600 1200
xdotool key alt+Return
geometry_is 960x720
picture_at "0 0 960 720"

checks "hidden, as when minimised: the run goes on, drawing nothing"
cpu_ms() { awk '{ print ($14 + $15) * 10 }' "/proc/$pid/stat"; }  # at 100 ticks a second
xdotool windowunmap --sync "$wid"
sleep 0.2
c0=$(cpu_ms)
sleep 2
c1=$(cpu_ms)
running "$pid" || fail "stopped while hidden"
echo "  processor while hidden: $(( (c1 - c0) / 2 )) ms a second"
[ $(( c1 - c0 )) -lt 500 ] || fail "busy while hidden: $(( c1 - c0 )) ms in 2 s"
xdotool windowmap --sync "$wid"
picture_at "0 0 960 720"
c0=$(cpu_ms)
sleep 2
c1=$(cpu_ms)
echo "  processor while shown: $(( (c1 - c0) / 2 )) ms a second"

checks "steering keys, then a quick tap of Esc"
xdotool windowfocus --sync "$wid"
xdotool keydown Left sleep 0.3 keyup Left keydown Up sleep 0.3 keyup Up key z Down Right
running "$pid" || fail "stopped on steering keys"
t0=$(now_ms)
xdotool key Escape
stops_within_a_second "Esc" "$t0"

checks "the close button"
start
picture_at "0 0 960 720"
t0=$(now_ms)
"$xprobe" close "$wid"
stops_within_a_second "closing the window" "$t0"

if [ -s "$dir/stderr" ]; then
  echo "stderr of the runs:"
  cat "$dir/stderr"
fi
[ -n "${FLYOVER_SHOTS:-}" ] && cp "$dir/default.ppm" "$FLYOVER_SHOTS"
echo "all window checks passed"
