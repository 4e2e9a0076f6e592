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
