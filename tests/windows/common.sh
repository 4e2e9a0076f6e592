# shellcheck shell=bash
# Sourced by the Windows checks that scripts/test-windows runs, with DISPLAY
# and WINEPREFIX already its own. Gives a scratch folder, $dir, removed on
# exit, and run_win, which runs a Windows program under Wine with the
# dependencies' DLLs found.
set -u
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
fail() {
  echo "FAIL: $*"
  exit 1
}
if [ -z "${WINEPREFIX:-}" ] || [ -z "${DISPLAY:-}" ]; then
  fail "run by scripts/test-windows, which gives the X server and the Wine prefix"
fi
wine_run=${FLYOVER_WINE_RUN:-$root/scripts/wine-run}
[ -x "$wine_run" ] || fail "no $wine_run"
run_win() { "$wine_run" "$@"; }
now_ms() { echo $(($(date +%s%N) / 1000000)); }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
