# Sourced by the tests that run the real xscreensaver: a home for it whose
# settings start one hack at once and keep it running, nothing else on.
#   xscreensaver_home HOME 'PROGRAM ARGS...'
xscreensaver_home() {
  mkdir -p "$1"
  cat >"$1/.xscreensaver" <<EOF2
mode:		one
selected:	0
lock:		False
fade:		False
unfade:		False
splash:		False
dpmsEnabled:	False
timeout:	0:30:00
cycle:		0:00:00
programs:	$2 \\n\\

EOF2
}

# Starts xscreensaver through the caller's as_nobody and fail, has it start
# its hack, and waits for the hack to fly (its trace HOME/xs.trace begun):
# sets $saver and $hack to their process ids. ARGS go to xscreensaver.
#   xscreensaver_flies HOME LOG [ARGS...]
xscreensaver_flies() {
  as_nobody xscreensaver -no-splash "${@:3}" >"$2" 2>&1 &
  saver=$!
  for _ in $(seq 100); do
    as_nobody xscreensaver-command -version >/dev/null 2>&1 && break
    sleep 0.1
  done
  as_nobody xscreensaver-command -version >/dev/null 2>&1 ||
    fail "xscreensaver did not start: $(tail -n 3 "$2")"
  as_nobody xscreensaver-command -activate >/dev/null ||
    fail "xscreensaver-command -activate: $(tail -n 3 "$2")"
  hack=""
  for _ in $(seq 100); do
    hack=$(pgrep -u 65534 -x flyover | head -n 1)
    [ -n "$hack" ] && [ -s "$1/xs.trace" ] && break
    sleep 0.1
  done
  [ -n "$hack" ] || fail "xscreensaver started no flyover: $(tail -n 3 "$2")"
}
