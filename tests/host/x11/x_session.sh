# shellcheck shell=bash
# Sourced by the window's shell tests: one run of the test script under a
# virtual X server with a window manager, and the checks they share.
#   . "$(dirname "$0")/x_session.sh"; needs TOOL...; x_session "$@"
# Exit status 77 (skipped) where a tool is not installed. A virtual X server
# or window manager that does not start, or stops, fails the test and is
# named: without them the checks would run against nothing.
# The script sets flyover (the program) before its first start, and may set
# server_args, options added to the virtual X server's.

skip() { echo "SKIP: $*"; exit 77; }
fail() {
  echo "FAIL: $*"
  [ -n "${dir:-}" ] && ! helpers_down >"$dir/cause" && echo "  because $(cat "$dir/cause")"
  declare -F after_failure >/dev/null && after_failure
  exit 1
}
needs() {
  local tool
  for tool; do
    command -v "$tool" >/dev/null || skip "$tool is not installed (scripts/deps.sh installs it)"
  done
}

# The server's complaint: its error lines, without its usage text.
server_log() {
  local said
  said=$(grep -E '^\(EE\) +[^ ]|^Unrecognized' "$dir/xvfb.log" | grep -v 'Fatal server error' |
         sed -e 's/^(EE) *//' -e 's/ *(EE) *$//' | awk '!seen[$0]++' | head -n 3 | tr '\n' ' ')
  echo "${said:-it said nothing}"
}
# Prints what is wrong with the X server or the window manager, if anything.
helpers_down() {
  if ! xdotool getdisplaygeometry >/dev/null 2>&1; then
    echo "the virtual X server does not answer: $(server_log)"
  elif [ -n "${wm:-}" ] && ! running "$wm"; then
    wait "$wm"
    local status=$? said
    said=$(tr '\n' ' ' <"$dir/wm.log")
    echo "the window manager (evilwm) ended with status $status: ${said:-it said nothing}"
  else
    return 0
  fi
  return 1
}
running() { [ -e "/proc/$1" ] && ! grep -q '^[0-9]* ([^)]*) Z' "/proc/$1/stat" 2>/dev/null; }

# Outside the session: runs the script again with ARGS inside one and exits
# with its status. Inside: returns with the window manager up, dir set to the
# session's folder.
x_session() {
  if [ -z "${X_SESSION_DIR:-}" ]; then
    needs xvfb-run Xvfb xauth xdotool evilwm
    dir=$(mktemp -d)
    trap 'rm -rf "$dir"' EXIT
    # A screen larger than the window, so that an exact multiple fits and
    # fullscreen has bars of its own.
    X_SESSION_DIR=$dir xvfb-run -a -f "$dir/auth" -e "$dir/xvfb.log" \
      -s "-screen 0 1920x1200x24${server_args:+ $server_args}" "$0" "$@"
    local status=$?
    # xvfb-run's own status is not to be trusted once its server has died.
    if [ ! -e "$dir/started" ] || [ -e "$dir/no_server" ]; then
      echo "FAIL: the virtual X server did not start: $(server_log)"
      exit 1
    fi
    exit $status
  fi

  dir=$X_SESSION_DIR
  touch "$dir/started"
  # xvfb-run -a goes on to the command even when every server it tried died.
  if ! xdotool getdisplaygeometry >/dev/null 2>&1; then
    touch "$dir/no_server"
    exit 1
  fi
  # A small window manager, as on a desktop: fullscreen is its business. Its
  # default font is not on every X server; "fixed" is.
  evilwm -fn fixed -bw 0 2>"$dir/wm.log" &
  wm=$!
  pid=""
  trap 'kill $wm 2>/dev/null; [ -n "$pid" ] && kill -9 $pid 2>/dev/null' EXIT
  # It is ready once it has published its desktops on the root window.
  for _ in $(seq 50); do
    running "$wm" || fail "the window manager did not start"
    xdotool get_num_desktops >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  fail "the window manager (evilwm) did not take the display in 5 s"
}

# Each group of checks starts with the server and the window manager up.
checks() {
  echo "$1"
  xdotool getdisplaygeometry >/dev/null 2>&1 && running "$wm" ||
    fail "the X server or the window manager went away before these checks"
}

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }

# Starts the window with ARGS, its stderr added to $dir/stderr, and waits
# for it to show.
start() {
  "$flyover" "$@" 2>>"$dir/stderr" &
  pid=$!
  wid=$(timeout 10 xdotool search --sync --onlyvisible --name '^flyover$' | head -n 1)
  [ -n "$wid" ] || fail "no window appeared${*:+ for $*}: $(tail -n 3 "$dir/stderr" 2>/dev/null)"
}

geometry_is() {
  local expected=$1 seen="" deadline=$(( $(now_ms) + 3000 ))
  while [ "$(now_ms)" -lt $deadline ]; do
    seen=$(xdotool getwindowgeometry --shell "$wid" | grep -E '^(WIDTH|HEIGHT)=' | cut -d= -f2 | paste -sd x)
    [ "$seen" = "$expected" ] && return 0
    sleep 0.1
  done
  fail "window is $seen, expected $expected"
}

# Expects $pid to end within MS milliseconds of T0 (now_ms), with status 0.
ends_within() {
  local ms=$1 what=$2 t0=$3 status
  while running "$pid"; do
    [ $(( $(now_ms) - t0 )) -gt "$ms" ] && fail "still running $ms ms after $what"
    sleep 0.005
  done
  wait "$pid"
  status=$?
  echo "  $what: ended with status $status after $(( $(now_ms) - t0 )) ms"
  [ $status -eq 0 ] || fail "status $status after $what"
}
