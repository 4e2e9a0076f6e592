#!/usr/bin/env bash
# FLYOVER_SPAN_PATH forces a build of the span walk: each one this CPU runs
# gives the default run's trace, and a name it cannot take is said on stderr
# and changes nothing.
#   span_path_env_test.sh CAPTURE
set -uo pipefail
capture=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fails=0

env -u FLYOVER_SPAN_PATH "$capture" --trace --frames 300 >"$dir/default" 2>"$dir/err" || {
  echo "FAIL: the default run exited $?"; exit 1; }
[ -s "$dir/err" ] && { echo "FAIL: the default run wrote to stderr: $(head -1 "$dir/err")"; fails=1; }

ran=0
for p in plain sse2 avx2; do
  FLYOVER_SPAN_PATH=$p "$capture" --trace --frames 300 >"$dir/$p" 2>"$dir/err"
  if [ -s "$dir/err" ]; then
    # Only a path this CPU or build lacks may be refused.
    if [ "$p" = plain ] || ! grep -q "FLYOVER_SPAN_PATH=$p: not a span path" "$dir/err"; then
      echo "FAIL: $p: $(head -1 "$dir/err")"; fails=1
    else
      echo "note: $p is not available here"
    fi
  else
    ran=$((ran + 1))
  fi
  cmp -s "$dir/default" "$dir/$p" || { echo "FAIL: $p: the trace differs from the default run's"; fails=1; }
done
[ "$ran" -ge 1 ] || { echo "FAIL: no path ran"; fails=1; }

FLYOVER_SPAN_PATH=bogus "$capture" --trace --frames 300 >"$dir/bogus" 2>"$dir/err"
grep -q "FLYOVER_SPAN_PATH=bogus: not a span path" "$dir/err" ||
  { echo "FAIL: an unknown name was not reported"; fails=1; }
cmp -s "$dir/default" "$dir/bogus" || { echo "FAIL: an unknown name changed the trace"; fails=1; }

[ "$fails" -eq 0 ] && echo "span paths: $ran forced, every trace the default's"
exit "$fails"
