#!/usr/bin/env bash
# Without a display: one line naming the reason, status 1. Bad options:
# refused, status 2, no window tried; --help: status 0.
#   no_display_test.sh FLYOVER
set -u
flyover=$1
fail() { echo "FAIL: $*"; exit 1; }

err=$(env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR -u SDL_VIDEODRIVER "$flyover" 2>&1 >/dev/null)
status=$?
echo "without a display: status $status, stderr: $err"
[ $status -eq 1 ] || fail "status $status, expected 1"
[ "$(printf '%s\n' "$err" | wc -l)" -eq 1 ] || fail "more than one line on stderr"
[[ $err =~ ^flyover:\ cannot\ open\ a\ window:\ .+ ]] || fail "unexpected message"

# Options are checked before any window is tried: a bad one is refused with
# a message and status 2, and no file is made.
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
printf '5 down Up\n3 up Up\n' >"$dir/backwards.keys"
mkdir "$dir/shots"
while IFS='|' read -r args expected; do
  out=$(cd "$dir" && eval "env -u DISPLAY -u WAYLAND_DISPLAY \"$flyover\" $args" 2>&1 >/dev/null)
  status=$?
  echo "$args: status $status, $(printf '%s\n' "$out" | head -n 1)"
  [ $status -eq 2 ] || fail "$args: status $status, expected 2"
  [[ $out == flyover:*"$expected"* ]] || fail "$args: message does not say '$expected'"
done <<'CASES'
--frames 5|unknown option '--frames'
stray|unexpected argument 'stray'
--record|--record
--record ''|--record needs a file; the value is empty
--trace=|--trace needs a file; the value is empty
--play ''|--play needs a file; the value is empty
--shots ''|--shots needs a directory; the value is empty
--record --trace t.txt|--record needs a file; '--trace' is an option
--fullscreen=1|--fullscreen takes no value
--record a.txt --record b.txt|--record is given more than once
--play missing.keys|--play missing.keys: cannot read
--play shots|is a directory
--play backwards.keys|backwards.keys:2: pass 3 comes after pass 5
--trace no/such/dir|--trace no/such/dir:
--record no/such/dir|--record no/such/dir:
--record r.txt --play missing.keys|cannot read
CASES
for f in r.txt a.txt b.txt t.txt --trace; do
  [ ! -e "$dir/$f" ] || fail "a refused run made $f"
done
for args in "--frames 5" "stray" "--record"; do
  out=$(env -u DISPLAY "$flyover" $args 2>&1 >/dev/null)
  [[ $out == *"usage: flyover "* ]] || fail "$args: no usage line"
done

out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$flyover" --help)
status=$?
echo "--help: status $status"
[ $status -eq 0 ] || fail "--help: status $status"
for word in --record --play --trace --shots --fullscreen Alt+Enter F12 Esc; do
  [[ $out == *"$word"* ]] || fail "--help does not mention $word"
done
echo "passed"
