#!/usr/bin/env bash
# The test programs of the Windows build, run directly under Wine: the
# engine against the fixtures, the portable host layers and the platform
# layer, each *_tests.exe beside the programs; then a short soak, as on
# Linux.
#   unit_tests.sh WINDOWS_BUILD
# shellcheck source-path=SCRIPTDIR source=common.sh
. "$(dirname "$0")/common.sh"
win=$1
for required in flyover_tests.exe flyover_window_tests.exe flyover_soak.exe; do
  [ -f "$win/$required" ] || fail "no $win/$required"
done
status=0
for b in "$win"/*_tests.exe; do
  name=$(basename "$b")
  log=$dir/$name.log
  # The fixtures' path is compiled in as a Linux path, which Wine finds on
  # its drive Z: when the current folder is there too.
  s=0
  (cd "$dir" && run_win "$b" --gtest_brief=1) >"$log" 2>&1 || s=$?
  summary=$(grep -E '^\[  (PASSED|FAILED|SKIPPED) ' "$log" | tr '\n' ' ')
  echo "  $name: status $s, ${summary:-no gtest summary}"
  if [ $s -ne 0 ] || ! grep -q '^\[  PASSED  \] [1-9]' "$log" || grep -q '^\[  SKIPPED \]' "$log"; then
    tail -n 30 "$log"
    status=1
  fi
done
s=0
(cd "$dir" && run_win "$win/flyover_soak.exe" 20000) >"$dir/soak.log" 2>&1 || s=$?
echo "  flyover_soak.exe 20000: status $s, $(tail -n 1 "$dir/soak.log")"
[ $s -eq 0 ] || { tail -n 20 "$dir/soak.log"; status=1; }
exit $status
