#!/usr/bin/env bash
# The Windows installer under Wine: a silent install puts every file of the
# zip in Program Files\Flyover, byte for byte, the screensaver in the system
# folder, the Start-menu entry and the Add/Remove Programs entry; the
# uninstaller takes all of that away again, and only that: a file a user
# saved in the folder stays, with the folder.
#   tests/windows/installer.sh DIST_DIR
# Runs in WINEPREFIX when it is set (a fresh prefix is the caller's to make),
# else in a scratch prefix of its own.
set -u
dist=${1:?usage: installer.sh DIST_DIR}
for tool in wine wineserver unzip; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed"; exit 1; }
done
setups=("$dist"/flyover-*-windows-x64-setup.exe)
setup=${setups[0]}
zip=${setup%-setup.exe}.zip
if [ ! -f "$setup" ] || [ ! -f "$zip" ]; then
  echo "FAIL: no installer and zip in $dist"
  exit 1
fi

scratch=$(mktemp -d)
trap 'wineserver -k 2>/dev/null; rm -rf "$scratch"' EXIT
export WINEDEBUG=-all
# No menu entries of Wine's own in the home folder for the installer's link.
export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree,mshtml="
export WINEPREFIX=${WINEPREFIX:-$scratch/prefix}
# Each step waits for every process of the prefix, the uninstaller's copy of
# itself in the temporary folder too.
wine_wait() { wine "$@" >/dev/null 2>&1; local status=$?; wineserver -w; return $status; }
[ -e "$WINEPREFIX/system.reg" ] || { wineboot -i >/dev/null 2>&1; wineserver -w; }

drive=$WINEPREFIX/drive_c
dir="$drive/Program Files/Flyover"
scr=$drive/windows/system32/flyover.scr
link="$drive/ProgramData/Microsoft/Windows/Start Menu/Programs/Flyover.lnk"
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Flyover'
version=$(basename "$setup" | sed 's/^flyover-\(.*\)-windows-x64-setup\.exe$/\1/')
unzip -q "$zip" -d "$scratch/zip"
want=$scratch/zip/$(basename "$zip" .zip)

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
registered() { wine reg query "$key" /v "$1" 2>/dev/null | tr -d '\r' | grep -q "$2"; }

install() {
  wine_wait "$setup" /S || fail "the installer ended with status $?"
}
check_installed() {
  local f
  while read -r f; do
    cmp -s "$want/$f" "$dir/$f" || fail "$f is not installed as the zip holds it"
  done < <(cd "$want" && find . -type f | sed 's|^\./||')
  [ -f "$dir/uninstall.exe" ] || fail "no uninstaller"
  [ -f "$link" ] || fail "no Start-menu entry"
  if [ -f "$want/flyover.scr" ]; then
    cmp -s "$want/flyover.scr" "$scr" || fail "flyover.scr is not in the system folder"
  else
    fail "the zip has no flyover.scr"
  fi
  registered DisplayVersion "$version" || fail "Add/Remove Programs lacks DisplayVersion $version"
  registered UninstallString 'uninstall.exe' || fail "Add/Remove Programs lacks the uninstaller"
}
uninstall() {
  wine_wait "$dir/uninstall.exe" /S || fail "the uninstaller ended with status $?"
}
check_removed() {
  [ ! -e "$scr" ] || fail "flyover.scr is left in the system folder"
  [ ! -e "$link" ] || fail "the Start-menu entry is left"
  wine reg query "$key" >/dev/null 2>&1 && fail "the Add/Remove Programs entry is left"
}

install
check_installed
uninstall
check_removed
[ ! -e "$dir" ] || fail "the folder is left: $(cd "$dir" && find . | tr '\n' ' ')"

# Again, with a file of the user's in the folder.
install
echo "user's" >"$dir/my flight.keys"
uninstall
check_removed
left=$(cd "$dir" 2>/dev/null && find . -mindepth 1 | sed 's|^\./||')
[ "$left" = "my flight.keys" ] || fail "after the uninstall the folder holds '${left//$'\n'/ }', not the user's file alone"

[ $failures -eq 0 ] || exit 1
echo "ok: the installer puts every file in place, the uninstaller removes them and keeps the user's"
