#!/usr/bin/env bash
# No file lost or clobbered: runs of both tools that must be refused, or
# that fail, each checked for its status, its message, and the bytes, mode
# and owner of every file in the folder afterwards. Read-only cases run as
# an unprivileged user (nobody, through setpriv, when the test runs as root;
# as the user running it otherwise), since root may write anything; cases
# on another user's file need root to make that file, and are skipped
# without it.
#   output_files_test.sh FLYOVER FLYOVER_CAPTURE
set -u
flyover=$1
capture=$2
fail() { echo "FAIL: $*"; exit 1; }
command -v setpriv >/dev/null || fail "setpriv is missing (util-linux)"

top=$(mktemp -d)
trap 'rm -rf "$top"' EXIT
chmod 755 "$top"
root=0
[ "$(id -u)" -eq 0 ] && root=1
as_user() {
  if [ $root -eq 1 ]; then setpriv --reuid=65534 --regid=65534 --clear-groups "$@"; else "$@"; fi
}
give_user() { [ $root -eq 1 ] && chown -R 65534:65534 "$@"; return 0; }
# The build may sit where the user cannot reach it (under /root): the cases
# run copies of the two programs from here.
mkdir "$top/bin" && cp "$flyover" "$top/bin/flyover" && cp "$capture" "$top/bin/flyover-capture" ||
  fail "cannot copy the programs to $top/bin"
flyover=$top/bin/flyover
capture=$top/bin/flyover-capture
as_user "$capture" --version >/dev/null || fail "the unprivileged user cannot run $capture"

# The folder every case starts from: a key script and a copy of it, a hard
# and a symbolic link to it, a read-only file of the user's, a read-only
# file of root's in the user's folder, a script the user cannot read, a
# folder of frames with one read-only frame, a folder the user cannot
# write, and a sticky folder anyone may write (as /tmp) holding files of
# root's that anyone may write.
make_fixture() {
  local d=$1
  mkdir -p "$d" && cd "$d" || fail "cannot make $d"
  printf '# a flight\n5 down Up\n40 up Up\n' >f.keys
  cp f.keys keep.keys
  ln f.keys hard.keys
  ln -s f.keys link.keys
  echo keep >ro.gif
  echo keep >ro.keys
  echo old >out.gif
  chmod 600 out.gif
  mkdir frames locked
  echo keep >frames/frame-000005.png
  echo keep >frames/frame-000007.png  # not a frame of --every 5: never written
  chmod 444 frames/frame-000005.png frames/frame-000007.png
  give_user .
  echo keep >root.gif
  printf '1 down Up\n' >secret.keys
  chmod 444 ro.gif ro.keys root.gif
  chmod 000 secret.keys
  chmod 555 locked
  mkdir -m 1777 sticky
  for f in o.mp4 o.gif frame-000005.png; do echo keep >sticky/$f; done
  chmod 666 sticky/*
  [ $root -eq 1 ] || chmod 444 secret.keys  # a user can always read their own
  cd - >/dev/null || exit 1
}

# Every entry under DIR: type, mode, owner, and a checksum for files.
snapshot() {
  (cd "$1" && find . -mindepth 1 -printf '%p %y %m %U %l\n' | sort &&
    find . -type f -exec md5sum {} + 2>/dev/null | sort -k2)
}

# user|status|message|command, run in a fresh fixture with $W the window,
# $C the capture tool and no display; user "nobody" needs root's files to be
# another user's. None of them may change anything; a character device
# such as /dev/null may serve two options. $long is a name of 255 bytes,
# the most a name may have.
long=$(printf 'n%.0s' {1..255})
export long
cases=$(cat <<'CASES'
root|2|its directory /nonexistent does not exist|$W --record keep.keys --trace /nonexistent/x
root|1|cannot open a window|$W --record keep.keys --trace new.trace
root|1|cannot open a window|$W --record new.keys --shots new-shots
root|2|unknown option '--frames'|$W --record keep.keys --frames 5
user|2|--play secret.keys: cannot read: Permission denied|$W --record keep.keys --play secret.keys
root|2|--play f.keys and --record f.keys are the same file|$W --play f.keys --record f.keys
root|2|--play f.keys and --trace ./f.keys are the same file|$W --play f.keys --trace ./f.keys
root|2|--play f.keys and --record hard.keys are the same file|$W --play f.keys --record hard.keys
root|2|--play link.keys and --trace f.keys are the same file|$W --play link.keys --trace f.keys
root|2|--record x and --trace ../w/x are the same file|$W --record x --trace ../w/x
root|2|--record - and --trace /dev/stdout are the same file|$W --record - --trace /dev/stdout
user|2|--record ro.keys: cannot write to it: Permission denied|$W --record ro.keys
user|2|--trace root.gif: cannot write to it: Permission denied|$W --trace root.gif
user|2|--shots locked: cannot create files in it: Permission denied|$W --shots locked
user|2|--trace locked/t: cannot create files in locked: Permission denied|$W --trace locked/t
root|1|cannot open a window|$W --record /dev/null --trace /dev/null
root|2|--shots f.keys: is not a directory|$W --shots f.keys
root|2|--trace frames: is a directory|$W --trace frames
user|2|--gif ro.gif: cannot write to it: Permission denied|$C --frames 10 --every 5 --gif ro.gif
user|2|--gif root.gif: cannot write to it: Permission denied|$C --frames 10 --every 5 --gif root.gif
user|2|--video root.gif: cannot write to it: Permission denied|$C --frames 10 --video mkv:root.gif
user|2|--png frames: frames/frame-000005.png: cannot write to it: Permission denied|$C --frames 10 --every 5 --png frames
user|2|--png locked/sub: cannot make it in locked: Permission denied|$C --frames 10 --png locked/sub
root|2|--keys f.keys and --gif link.keys are the same file|$C --keys f.keys --gif link.keys
root|2|--keys hard.keys and --gif ./f.keys are the same file|$C --keys hard.keys --gif ./f.keys
root|2|--trace - and --gif /dev/stdout are the same file|$C --trace --gif /dev/stdout
root|2|--png frames and --keys frames/frame-000005.png: the run's frame 5 would replace it|$C --frames 10 --every 5 --keys frames/frame-000005.png --png frames
root|2|--png frames and --gif ./frames/../frames/frame-000005.png: the run's frame 5|$C --frames 10 --every 5 --png frames --gif ./frames/../frames/frame-000005.png
root|2|--gif out.gif: no frame to record|$C --frames 3 --every 5 --gif out.gif
nobody|2|--video sticky/o.mp4: cannot replace it: its directory sticky has the sticky bit, and the file is another user's|$C --frames 10 --video sticky/o.mp4
nobody|2|--gif sticky/o.gif: cannot replace it: its directory sticky has the sticky bit|$C --frames 10 --gif sticky/o.gif
nobody|2|--png sticky: sticky/frame-000005.png: cannot replace it: its directory sticky has the sticky bit|$C --frames 10 --every 5 --png sticky
nobody|1|cannot open a window|$W --trace sticky/o.mp4 --record sticky/o.gif
root|2|--png frames and --trace -: the run's frame 5 would replace it|$C --frames 10 --every 5 --trace --png frames >>frames/frame-000005.png
root|2|--png frames and --keys -: the run's frame 5 would replace it|$C --frames 10 --every 5 --keys - --png frames <frames/frame-000005.png
root|2|--trace - and --gif out.gif are the same file|$C --frames 10 --trace --gif out.gif >>out.gif
root|2|--trace - and --video out.gif are the same file|$C --frames 10 --trace --video mp4:out.gif >>out.gif
root|2|--trace - and --video out.gif are the same file|$C --frames 10 --trace --video webm:out.gif >>out.gif
root|2|--trace - and --video out.gif are the same file|$C --frames 10 --trace --video mkv:out.gif >>out.gif
root|1|cannot open a window|$W --trace $long --record ${long:1}
root|2|cannot create it: File name too long|$C --frames 3 --video mkv:${long}x
root|2|cannot create it: File name too long|$C --frames 3 --gif ${long}x
CASES
)
while IFS='|' read -r who expected message line; do
  d=$top/$RANDOM$RANDOM/w
  make_fixture "$d"
  before=$(snapshot "$d")
  cmd=${line//\$W/env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR \"$flyover\"}
  cmd=${cmd//\$C/\"$capture\"}
  if [ "$who" = nobody ] && [ $root -eq 0 ]; then
    echo "$who: $line: skipped, as root's files here are the user's own"
    continue
  fi
  if [ "$who" != root ]; then
    err=$(cd "$d" && eval "as_user $cmd" 2>&1 >"$d/../stdout")
  else
    err=$(cd "$d" && eval "$cmd" 2>&1 >"$d/../stdout")
  fi
  status=$?
  echo "$who: $line: status $status, $(printf '%s\n' "$err" | head -n 1)"
  [ $status -eq "$expected" ] || fail "$line: status $status, expected $expected"
  [[ $err == flyover*": "*"$message"* ]] || fail "$line: the message does not say '$message'"
  [ "$(printf '%s\n' "$err" | grep -cv -e '^usage: ' -e '^ ')" -eq 1 ] ||
    fail "$line: more than one line besides the usage: $err"
  [ ! -s "$d/../stdout" ] || fail "$line: wrote to stdout"
  after=$(snapshot "$d")
  [ "$before" = "$after" ] ||
    fail "$line: the folder changed: $(diff <(echo "$before") <(echo "$after"))"
done <<<"$cases"

# A file that may be replaced keeps its mode and owner.
d=$top/replace/w
make_fixture "$d"
(cd "$d" && as_user "$capture" --frames 10 --every 5 --gif out.gif) || fail "the GIF run failed"
[ "$(stat -c '%a %u' "$d/out.gif")" = "600 $(stat -c %u "$d/ro.keys")" ] ||
  fail "the replaced out.gif is $(stat -c '%a %u' "$d/out.gif")"
[ "$(head -c 6 "$d/out.gif")" = GIF89a ] || fail "out.gif was not written"
echo "a replaced file keeps mode $(stat -c %a "$d/out.gif")"

# In a sticky folder a file is replaced where its owner asks, or root, who
# leaves it its owner.
echo keep >"$d/sticky/mine.gif"
give_user "$d/sticky/mine.gif"
(cd "$d" && as_user "$capture" --frames 5 --gif sticky/mine.gif) || fail "the user's own file in a sticky folder"
[ "$(head -c 6 "$d/sticky/mine.gif")" = GIF89a ] || fail "sticky/mine.gif was not written"
if [ $root -eq 1 ]; then
  (cd "$d" && "$capture" --frames 5 --video sticky/o.mp4 --png sticky) || fail "root in a sticky folder"
  [ "$(stat -c '%U %a' "$d/sticky/o.mp4")" = "root 666" ] && [ -s "$d/sticky/frame-000005.png" ] ||
    fail "root's replaced sticky/o.mp4 is $(stat -c '%U %a %s' "$d/sticky/o.mp4")"
  cp "$d/sticky/o.mp4" "$d/sticky/theirs.mp4" && give_user "$d/sticky/theirs.mp4"
  (cd "$d" && "$capture" --frames 6 --video sticky/theirs.mp4) || fail "root over nobody's file"
  [ "$(stat -c %u "$d/sticky/theirs.mp4")" = 65534 ] && ! cmp -s "$d/sticky/o.mp4" "$d/sticky/theirs.mp4" ||
    fail "root's run over nobody's sticky/theirs.mp4: $(stat -c '%u %s' "$d/sticky/theirs.mp4")"
fi
echo "in a sticky folder: the user's own file and, as root, anyone's are replaced"

# A name of 255 bytes, the most there is, replaced by a picture and a video:
# their temporaries take a shorter one.
for out in "--gif $long" "--video mkv:${long:4}.mkv"; do
  name=${out#* }
  name=${name#mkv:}
  echo keep >"$d/$name"
  # shellcheck disable=SC2086
  (cd "$d" && "$capture" --frames 3 $out) || fail "${out%% *} of a 255-byte name"
  [ "$(wc -c <"$d/$name")" -gt 1000 ] || fail "${out%% *} of a 255-byte name was not written"
done
[ -z "$(find "$d" -name '.*.??????')" ] || fail "a temporary was left: $(find "$d" -name '.*.??????')"
echo "names of 255 bytes: a GIF and a video written, no temporary left"

# Every signal that would end a run where it stands and can be caught ends
# the capture tool as the signal does (its status says which), with its
# trace in whole lines, no temporary, and the file it was replacing as it
# was; SIGPIPE from kill changes nothing. The signal comes once the video's
# temporary is there and the trace has lines.
d=$top/signals
mkdir -p "$d"
for sig in HUP INT TERM PIPE USR1 USR2 ALRM VTALRM PROF XCPU; do
  t=$d/$sig.trace
  echo keep >"$d/v.mkv"
  (cd "$d" && exec "$capture" --trace --frames 100000000 --video v.mkv) >"$t" &
  pid=$!
  for _ in $(seq 200); do
    [ -s "$t" ] && [ -n "$(find "$d" -name '.v.mkv.*')" ] && break
    sleep 0.05
  done
  [ -s "$t" ] || fail "SIG$sig: no trace line in 10 s"
  [ -n "$(find "$d" -name '.v.mkv.*')" ] || fail "SIG$sig: no temporary of the video"
  kill -s "$sig" $pid
  expected=$((128 + $(kill -l "$sig")))
  if [ "$sig" = PIPE ]; then
    sleep 0.3
    kill -0 $pid 2>/dev/null || fail "SIGPIPE from kill ended the run"
    kill -s TERM $pid
    expected=143
  fi
  wait $pid 2>/dev/null
  status=$?
  [ $status -eq $expected ] || fail "SIG$sig: status $status, expected $expected"
  [ "$(tail -c 1 "$t" | od -An -c | tr -d ' ')" = '\n' ] || fail "SIG$sig: the trace ends in part of a line"
  [ -z "$(find "$d" -name '.v.mkv.*')" ] || fail "SIG$sig: left $(find "$d" -name '.v.mkv.*')"
  [ "$(cat "$d/v.mkv")" = keep ] || fail "SIG$sig: v.mkv was replaced"
  echo "SIG$sig: status $status, $(wc -l <"$t") whole trace lines, no temporary, v.mkv as it was"
done

# A signal that comes while the trace waits on a slow reader ends the tool
# only once the line under way is out, though it come twice at once, as
# from timeout(1), which sends it to the tool and to its group.
for sig in TERM USR1; do
  t=$d/slow-$sig.trace
  if [ $sig = TERM ]; then
    { timeout --preserve-status -s TERM 1 "$capture" --trace --frames 100000000; echo $? >"$d/status"; } |
      { sleep 2; cat >"$t"; }
  else
    { "$capture" --trace --frames 100000000 & echo $! >"$d/pid"; wait $! 2>/dev/null; echo $? >"$d/status"; } |
      { sleep 1; kill -s "$sig" "$(cat "$d/pid")"; sleep 0.01; kill -s "$sig" "$(cat "$d/pid")"; sleep 1; cat >"$t"; }
  fi
  [ "$(cat "$d/status")" -eq $((128 + $(kill -l "$sig"))) ] || fail "SIG$sig into a pipe: status $(cat "$d/status")"
  [ "$(tail -c 1 "$t" | od -An -c | tr -d ' ')" = '\n' ] || fail "SIG$sig into a pipe: part of a line"
  echo "SIG$sig into a slow pipe: $(wc -l <"$t") whole lines"
done
# One that reads no more: another signal, a second or more later, ends the
# tool at once.
rm -f "$d/stuck"
{ "$capture" --trace --frames 100000000 & echo $! >"$d/pid"; wait $! 2>/dev/null; echo $? >"$d/status"; } |
  { sleep 1; p=$(cat "$d/pid"); kill -s TERM "$p"; sleep 1.2; kill -s TERM "$p" 2>/dev/null; sleep 0.5
    kill -0 "$p" 2>/dev/null && touch "$d/stuck"; sleep 2; cat >/dev/null; }
[ ! -e "$d/stuck" ] || fail "a second SIGTERM did not end the tool stuck on its reader"
[ "$(cat "$d/status")" -eq 143 ] || fail "a second SIGTERM: status $(cat "$d/status")"
echo "a reader that reads no more: a second SIGTERM ends the tool"

# A file-size limit (ulimit -f, in KiB) is a failed write: one message,
# status 1, the trace cut back to its last whole line, the video's
# temporary removed and the old file kept.
echo keep >"$d/v.mkv"
err=$(cd "$d" && ulimit -f 500 && "$capture" --trace --frames 4000 2>&1 >limit.trace)
status=$?
echo "ulimit -f 500, the trace: status $status, $err"
[ $status -eq 1 ] && [ "$err" = "flyover-capture: writing the trace: File too large" ] ||
  fail "a trace past the size limit: status $status, $err"
t=$d/limit.trace
[ "$(tail -c 1 "$t" | od -An -c | tr -d ' ')" = '\n' ] || fail "the limited trace ends in part of a line"
"$capture" --trace --frames $(($(wc -l <"$t") - 1)) | cmp -s - "$t" ||
  fail "the limited trace is not the first $(wc -l <"$t") lines of the run"
err=$(cd "$d" && ulimit -f 500 && "$capture" --trace --frames 400 --video v.mkv 2>&1 >limit.trace)
status=$?
echo "ulimit -f 500, a video: status $status, $err"
[ $status -eq 1 ] && [ "$err" = "flyover-capture: --video v.mkv: cannot write it: File too large" ] ||
  fail "a video past the size limit: status $status, $err"
[ "$(tail -c 1 "$t" | od -An -c | tr -d ' ')" = '\n' ] || fail "the trace beside the video ends in part of a line"
[ -z "$(find "$d" -name '.v.mkv.*')" ] || fail "the limited video left $(find "$d" -name '.v.mkv.*')"
[ "$(cat "$d/v.mkv")" = keep ] || fail "the limited video replaced v.mkv"

# A full disk: the capture tool's trace to a file stops at its last whole
# line, status 1, and the file keeps its mode. On a 20 KB tmpfs where
# mounting is permitted, else on /dev/full (which takes no byte, so only
# the message and the status can be seen).
d=$top/full
mkdir -p "$d/small" "$d/kept"
if [ $root -eq 1 ] && unshare -m --propagation private true 2>/dev/null; then
  err=$(cd "$d" && unshare -m --propagation private sh -c '
    mount -t tmpfs -o size=20k tmpfs small || exit 77
    printf "old\n" >small/t.trace && chmod 640 small/t.trace
    "$0" --trace --frames 2000 >>small/t.trace; s=$?
    cp -p small/t.trace kept/; exit $s' "$capture" 2>&1)
  status=$?
  [ $status -ne 77 ] || fail "a tmpfs could not be mounted: $err"
  echo "a full tmpfs: status $status, $err"
  [ $status -eq 1 ] || fail "status $status after a full disk, expected 1"
  [ "$err" = "flyover-capture: writing the trace: No space left on device" ] || fail "message: $err"
  t=$d/kept/t.trace
  [ "$(stat -c %a "$t")" = 640 ] || fail "the trace's mode became $(stat -c %a "$t")"
  [ "$(tail -c 1 "$t" | od -An -c | tr -d ' ')" = '\n' ] || fail "the trace ends in part of a line"
  lines=$(($(wc -l <"$t") - 1))
  [ "$lines" -gt 50 ] || fail "only $lines trace lines before the disk was full"
  "$capture" --trace --frames $((lines - 1)) | cmp -s - <(tail -n +2 "$t") ||
    fail "the cut trace is not the first $lines lines of the run"
  echo "  $lines whole lines after the old one"
else
  echo "no tmpfs may be mounted here: the full disk is /dev/full"
  err=$("$capture" --trace --frames 5 2>&1 >/dev/full)
  status=$?
  [ $status -eq 1 ] || fail "status $status after /dev/full, expected 1"
  [ "$err" = "flyover-capture: writing the trace: No space left on device" ] || fail "message: $err"
fi
echo "passed"
