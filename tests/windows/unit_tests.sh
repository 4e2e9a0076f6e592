#!/usr/bin/env bash
# The test binaries of the Windows build, run directly under Wine: the
# engine against the fixtures and the portable host layers, as on Linux.
#   unit_tests.sh WINDOWS_BUILD
# shellcheck source-path=SCRIPTDIR source=common.sh
. "$(dirname "$0")/common.sh"
win=$1
# The engine's binary is always built; the host layers' where the Windows
# build has them.
binaries=(tests/flyover_tests.exe)
for b in tests/host/flyover_capture_tests.exe tests/host/flyover_window_tests.exe \
  tests/host/flyover_icon_tests.exe; do
  [ -f "$win/$b" ] && binaries+=("$b")
done
status=0
for b in "${binaries[@]}"; do
  log=$dir/$(basename "$b").log
  # The fixtures' path is compiled in as a Linux path, which Wine finds on
  # its drive Z: when the current folder is there too.
  (cd "$dir" && run_win "$win/$b" --gtest_brief=1) >"$log" 2>&1 || status=$?
  summary=$(grep -E '^\[  (PASSED|FAILED)  \]' "$log" | head -n 2 | tr '\n' ' ')
  echo "  $b: ${summary:-no gtest summary}"
  grep -q '^\[  PASSED  \] [1-9]' "$log" || { tail -n 30 "$log"; status=1; }
done
exit $status
