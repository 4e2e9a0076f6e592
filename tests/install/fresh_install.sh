#!/usr/bin/env bash
# On a new Debian 12 machine, as root: installs the package with apt, runs
# what it installed, and purges it. scripts/test-package runs it in a fresh
# chroot.
#   fresh_install.sh DEB AUTOPILOT_FIXTURE
set -u
deb=$1 fixture=$2
fail() { echo "FAIL: $*"; exit 1; }
step() { echo "== $*"; }
. "$(dirname "$0")/xscreensaver_home.sh"
export DEBIAN_FRONTEND=noninteractive
apt_get() { apt-get -y -qq -o DPkg::Lock::Timeout=600 "$@" >/tmp/apt.log 2>&1 || { tail -n 20 /tmp/apt.log; return 1; }; }
installed() { dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' | awk '$1 == "ii" { print $2 }' | sort; }

step "apt-get install the package"
apt_get update || fail "apt-get update"
installed >/tmp/before
apt_get install "$deb" || fail "apt-get install $deb"
installed >/tmp/after
dpkg -L flyover | sort >/tmp/owned
# What came with it is what it declares: every package new since is flyover or
# in the closure of its dependencies (what they recommend included, as apt
# installs that too).
# apt-cache lists each package it reaches unindented.
apt-cache depends --recurse --no-suggests --no-conflicts --no-breaks --no-replaces \
  --no-enhances flyover | grep -v '^ ' | tr -d '<>' | sort -u >/tmp/closure
extra=$(comm -13 /tmp/before /tmp/after | grep -vx flyover | comm -23 - /tmp/closure)
[ -z "$extra" ] || fail "installed beyond what the package declares: $extra"
echo "  $(comm -13 /tmp/before /tmp/after | wc -l) packages, all declared"

step "the capture tool flies the autopilot's course"
command -v python3 >/dev/null || fail "no python3 to check the trace"
/usr/games/flyover-capture --frames 3000 --trace >/tmp/trace || fail "flyover-capture status $?"
python3 - /tmp/trace "$fixture" <<'PY' || fail "the trace differs from the autopilot fixture"
import sys, zlib
got = ["%08x" % zlib.crc32(line.rstrip(b"\n")) for line in open(sys.argv[1], "rb")]
want = open(sys.argv[2]).read().split()
if got != want:
    first = next((i for i, (g, w) in enumerate(zip(got, want)) if g != w), min(len(got), len(want)))
    sys.exit(f"{len(got)} lines against {len(want)}; first difference at line {first + 1}")
PY
echo "  3001 lines, each the fixture's"

step "the capture tool records a video through the FFmpeg it depends on"
# No program links FFmpeg's libraries; the package's Depends alone bring them.
/usr/games/flyover-capture --frames 35 --video /tmp/flight.mkv || fail "--video status $?"
[ -s /tmp/flight.mkv ] || fail "--video wrote nothing"
echo "  $(wc -c </tmp/flight.mkv) bytes"

step "--version and --help"
for tool in flyover flyover-capture; do
  out=$("/usr/games/$tool" --version) || fail "$tool --version status $?"
  echo "  $out"
  "/usr/games/$tool" --help | grep -q -- '--version' || fail "$tool --help"
done

step "the menu entry, icons, AppStream entry and man pages at their places"
for f in /usr/share/applications/org.flyover.flyover.desktop \
  /usr/share/metainfo/org.flyover.flyover.metainfo.xml \
  /usr/share/icons/hicolor/{16x16,32x32,48x48,64x64,128x128,256x256}/apps/org.flyover.flyover.png \
  /usr/share/doc/flyover/copyright /usr/share/doc/flyover/changelog.gz; do
  [ -f "$f" ] || fail "missing $f"
done
apt_get install --no-install-recommends man-db || fail "apt-get install man-db"
for page in 6/flyover 6/flyover-capture 5/flyover-keys; do
  got=$(man -w "${page%/*}" "${page#*/}") || fail "man -w ${page%/*} ${page#*/}"
  [ "$got" = "/usr/share/man/man${page%/*}/${page#*/}.${page%/*}.gz" ] ||
    fail "man -w ${page%/*} ${page#*/} gives $got"
done

step "flyover starts under a virtual X server and draws"
apt_get install --no-install-recommends xvfb xauth x11-apps || fail "apt-get install xvfb"
cat >/tmp/look.sh <<'SH'
flyover --trace /tmp/live.trace & pid=$!
for i in $(seq 50); do [ -s /tmp/live.trace ] && break; sleep 0.1; done
sleep 1
xwd -root -silent >/tmp/root.xwd
kill -0 $pid || exit 3
kill $pid; wait $pid
exit 0
SH
PATH=$PATH:/usr/games xvfb-run -a -s "-screen 0 1024x768x24" bash /tmp/look.sh ||
  fail "flyover under xvfb-run: status $?"
# The root window in more than a handful of colours: sky and land, not black.
python3 - /tmp/root.xwd <<'PY' || fail "the screen shows no picture"
import sys, struct
data = open(sys.argv[1], "rb").read()
width, height = struct.unpack(">2I", data[16:24])
pixels = data[-width * height * 4:]
colours = len(set(pixels[i:i + 4] for i in range(0, len(pixels), 4)))
print(f"  {width} x {height}, {colours} colours on screen")
sys.exit(0 if colours > 30 else 1)
PY

step "xscreensaver runs the hack by its entry, with no /usr/games in the PATH"
apt_get install --no-install-recommends xscreensaver procps || fail "apt-get install xscreensaver"
# The programs line xscreensaver's settings make of the package's entry, its
# name then its arguments, and a trace to show that the hack flew. The user
# nobody, as xscreensaver runs no hack as root, on a server open to it.
xml=/usr/share/xscreensaver/config/flyover.xml
line="$(sed -n 's/.*<screensaver name="\([^"]*\)".*/\1/p' "$xml") $(sed -n 's/.*<command arg="\([^"]*\)".*/\1/p' "$xml")"
[ "$line" = "flyover --root" ] || fail "flyover.xml gives the programs line '$line'"
home=/tmp/nobody
xscreensaver_home "$home" "$line --trace $home/xs.trace"
chown -R 65534:65534 "$home"
Xvfb -displayfd 3 -nolisten tcp -ac -screen 0 640x480x24 3>/tmp/display 2>/dev/null &
server=$!
for _ in $(seq 50); do [ -s /tmp/display ] && break; sleep 0.1; done
[ -s /tmp/display ] || fail "Xvfb did not start"
as_nobody() {
  setpriv --reuid=65534 --regid=65534 --clear-groups \
    env -i HOME="$home" DISPLAY=":$(head -n 1 /tmp/display)" PATH=/usr/local/bin:/usr/bin:/bin "$@"
}
as_nobody sh -c 'command -v flyover' && fail "flyover is on the PATH given to xscreensaver"
xscreensaver_flies "$home" /tmp/xs.log
[ -s "$home/xs.trace" ] || fail "the hack flew no pass"
exe=$(readlink "/proc/$hack/exe")
[ "$exe" = /usr/games/flyover ] || fail "the hack runs $exe"
echo "  found through xscreensaver's folder's link to $(readlink /usr/libexec/xscreensaver/flyover); $(wc -l <"$home/xs.trace") trace lines"
as_nobody xscreensaver-command -deactivate >/dev/null
kill "$saver" "$server"
wait "$saver" "$server" 2>/dev/null

step "apt-get purge leaves nothing of it"
apt_get purge flyover || fail "apt-get purge flyover"
left=""
while read -r path; do
  [ -e "$path" ] || [ -L "$path" ] || continue
  # A folder stays if another package still has files there.
  [ -d "$path" ] && dpkg -S "$path" >/dev/null 2>&1 && continue
  left="$left $path"
done </tmp/owned
[ -z "$left" ] || fail "left behind:$left"
dpkg-query -W flyover >/dev/null 2>&1 && fail "still known to dpkg"
echo "  $(wc -l </tmp/owned) paths, all gone"
echo "ok"
