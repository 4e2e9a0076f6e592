#!/usr/bin/env bash
# The file rules that mean something on Windows, as one table: one file
# under two spellings (Windows' own among them, and standard output's file),
# a file with the read-only attribute, which Wine would let root write over,
# names outside ASCII, standard output in binary, and Ctrl+C leaving whole
# lines and no temporary.
#   file_rules.sh WINDOWS_BUILD
# shellcheck source-path=SCRIPTDIR source=common.sh
. "$(dirname "$0")/common.sh"
win=$1
capture=$win/flyover-capture.exe
flyover=$win/flyover.exe
failed=0

# A folder of the files the cases name. ro.gif gets the read-only attribute
# through Wine's own attrib, as a user would give it on Windows.
make_fixture() {
  mkdir "$1" || fail "cannot make $1"
  cd "$1" || fail "cannot enter $1"
  printf '# a flight\n5 down Up\n40 up Up\n' >f.keys
  cp f.keys 'clés-Ω.keys'
  ln f.keys hard.keys
  echo keep >ro.gif
  echo keep >out.gif
  run_win cmd /c attrib +r ro.gif >/dev/null 2>&1
  [[ $(stat -c %A ro.gif) != *w* ]] || fail "attrib +r left ro.gif writable: $(stat -c %A ro.gif)"
  cd - >/dev/null || exit 1
}
snapshot() { (cd "$1" && find . -mindepth 1 -printf '%p %y %m\n' | sort && md5sum -- * | sort -k2); }

# status|message|command, each in a fresh fixture with $C the capture tool
# and $W the window; none may change a file, and none opens a window. The messages are the Linux
# build's, word for word, where the names are the same.
cases=$(cat <<'CASES'
2|--trace - and --gif out.gif are the same file|$C --frames 10 --trace --gif out.gif >>out.gif
2|--keys f.keys and --gif .\f.keys are the same file|$C --keys f.keys --gif '.\f.keys'
2|--keys f.keys and --gif F.KEYS are the same file|$C --keys f.keys --gif F.KEYS
2|--keys hard.keys and --video f.keys are the same file|$C --keys hard.keys --video mkv:f.keys
2|--keys clés-Ω.keys and --gif .\CLÉS-Ω.keys are the same file|$C --keys clés-Ω.keys --gif '.\CLÉS-Ω.keys'
2|--play f.keys and --record .\f.keys are the same file|$W --play f.keys --record '.\f.keys'
2|--record out.gif and --trace OUT.GIF are the same file|$W --record out.gif --trace OUT.GIF
2|--gif ro.gif: cannot write to it|$C --frames 10 --every 5 --gif ro.gif
2|--video ro.gif: cannot write to it|$C --frames 10 --video mkv:ro.gif
2|--record ro.gif: cannot write to it|$W --record ro.gif
2|nöne-Ω.keys: cannot read|$C --keys nöne-Ω.keys --trace
2|--gif ñame/Ω.gif: its directory ñame does not exist|$C --frames 10 --gif ñame/Ω.gif
CASES
)
while IFS='|' read -r expected message line; do
  d=$dir/$RANDOM$RANDOM
  make_fixture "$d"
  before=$(snapshot "$d")
  # A window that should have been refused would fly on: the timeout ends it.
  cmd=${line//\$C/timeout 20 \"$wine_run\" \"$capture\"}
  cmd=${cmd//\$W/timeout 20 \"$wine_run\" \"$flyover\"}
  err=$(cd "$d" && eval "$cmd" 2>&1 >"$d.stdout")
  status=$?
  err=$(printf '%s\n' "$err" | grep -v -e '^usage: ' -e '^ ' | head -n 3)
  after=$(snapshot "$d")
  verdict=ok
  if [ $status -ne "$expected" ]; then
    verdict="status $status, expected $expected"
  elif [[ $err != flyover*": $message"* ]]; then
    verdict="the message does not say '$message'"
  elif [ "$before" != "$after" ]; then
    verdict="the folder changed: $(diff <(echo "$before") <(echo "$after") | head -n 4 | tr '\n' ' ')"
  elif [ -s "$d.stdout" ] && [[ $line != *'>'* ]]; then
    verdict="wrote to standard output"
  fi
  printf '  %s\n    status %s: %s\n' "$line" "$status" "$(printf '%s' "$err" | head -n 1)"
  [ "$verdict" = ok ] || { echo "    FAIL: $verdict"; failed=1; }
done <<<"$cases"

# Runs that must succeed: a name outside ASCII for every kind of file, the
# same bytes as under a plain name; the replaced file's temporary gone.
check() {
  if [ "$2" = ok ]; then
    printf '  %-60s ok\n' "$1"
  else
    printf '  %-60s FAIL: %s\n' "$1" "$2"
    failed=1
  fi
}
d=$dir/names
make_fixture "$d"
cd "$d" || fail "cannot enter $d"
opts=(--frames 20 --every 10)
run_win "$capture" "${opts[@]}" --keys f.keys --gif plain.gif --png plain --video plain.mkv --trace >plain.trace 2>err ||
  fail "the run with plain names: $(cat err)"
status=0
run_win "$capture" "${opts[@]}" --keys 'clés-Ω.keys' --gif 'vidéo-Ωmega.gif' --png 'кадры' \
  --video '飛行-видео.mkv' --trace >'trace-ü.txt' 2>err || status=$?
if [ $status -ne 0 ]; then
  check "names outside ASCII" "status $status: $(head -c 300 err)"
else
  verdict=ok
  for pair in "plain.gif|vidéo-Ωmega.gif" "plain.mkv|飛行-видео.mkv" "plain.trace|trace-ü.txt" \
    "plain/frame-000010.png|кадры/frame-000010.png" "plain/frame-000020.png|кадры/frame-000020.png"; do
    cmp -s "${pair%%|*}" "${pair#*|}" || verdict="${pair#*|} differs from ${pair%%|*}, or is missing"
  done
  check "names outside ASCII: a script, a GIF, PNGs, a video, the trace" "$verdict"
fi
leftover=$(find . -name '.*' -type f)
check "no temporary left" "$( [ -z "$leftover" ] && echo ok || echo "left: $leftover")"

# Standard output in binary: no CR before a line end, into a file or a pipe.
run_win "$capture" --frames 5 --trace >file.trace 2>err || fail "--trace into a file: $(cat err)"
run_win "$capture" --frames 5 --trace 2>err | cat >pipe.trace
cr=$(cat file.trace pipe.trace | tr -cd '\r' | wc -c)
lines=$(cat file.trace pipe.trace | wc -l)
check "--trace on standard output, a file and a pipe: $lines lines" \
  "$( [ "$cr" -eq 0 ] && [ "$lines" -eq 12 ] && echo ok || echo "$cr CRs in $lines lines")"

# A replaced file: done by renaming over it, so it keeps nothing of the old
# bytes, and a file there before with another name is untouched.
echo old >replaced.gif
run_win "$capture" --frames 10 --every 5 --gif replaced.gif 2>err || fail "replacing a GIF: $(cat err)"
check "an existing file replaced whole" "$( [ "$(head -c 6 replaced.gif)" = GIF89a ] && echo ok || echo "it starts '$(head -c 6 replaced.gif)'")"

# Ctrl+C: Wine turns SIGINT into the console's Ctrl+C event. The run ends
# as an uncaught Ctrl+C ends a console program, STATUS_CONTROL_C_EXIT, of
# which Wine gives the Unix side the low byte (58); its trace is in whole
# lines, the GIF it was writing never appears and its temporary is gone, and
# the file it was to replace is as it was.
echo keep >cut.gif
# Started as itself, not through a function: a background subshell of a
# script ignores SIGINT, and would keep it from the program.
"$wine_run" "$capture" --frames 1000000 --every 50 --trace --gif cut.gif >cut.trace 2>err &
pid=$!
deadline=$(($(now_ms) + 10000))
until [ "$(wc -l <cut.trace)" -gt 200 ] || [ "$(now_ms)" -gt $deadline ]; do sleep 0.1; done
# Without a temporary there to remove, the check below would hold for
# nothing.
[ -n "$(find . -name '.cut.gif.*')" ] || fail "no temporary of cut.gif while the run went on"
kill -INT $pid
status=0
wait $pid || status=$?
verdict=ok
if [ $status -ne 58 ]; then
  verdict="status $status after Ctrl+C, not STATUS_CONTROL_C_EXIT's 58"
elif [ "$(tail -c 1 cut.trace | od -An -c | tr -d ' ')" != '\n' ]; then
  verdict="the trace ends in part of a line"
elif [ "$(cat cut.gif)" != keep ]; then
  verdict="cut.gif was changed"
elif [ -n "$(find . -name '.cut.gif.*')" ]; then
  verdict="a temporary was left: $(find . -name '.cut.gif.*')"
fi
check "Ctrl+C: status $status, $(wc -l <cut.trace) whole lines, no GIF, no temporary" "$verdict"
exit $failed
