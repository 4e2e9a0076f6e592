#!/usr/bin/env bash
# Without a display: one line naming the reason, status 1. With arguments:
# refused, status 2, no window tried.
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

err=$(env -u DISPLAY -u WAYLAND_DISPLAY "$flyover" --frames 5 2>&1 >/dev/null)
status=$?
echo "with an argument: status $status, stderr: $err"
[ $status -eq 2 ] || fail "status $status, expected 2"
[[ $err == *"takes no arguments"* ]] || fail "unexpected message"
echo "passed"
