#!/usr/bin/env bash
# cmake --install into a scratch prefix: exactly the files of files.txt, and
# each of them right (validators, icon sizes, man pages against --help).
#   install_test.sh BUILD_DIR VERSION SOURCE_DIR
set -u
build=$1 version=$2 source=$3
. "$(dirname "$0")/checks.sh"
for tool in desktop-file-validate appstreamcli mandoc man readelf; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
prefix=$(mktemp -d)
# cmake --install rewrites the build's manifest; a real install's is kept.
manifest=$build/install_manifest.txt kept=$prefix.manifest
[ -e "$manifest" ] && cp -p "$manifest" "$kept"
restore() {
  if [ -e "$kept" ]; then mv -f "$kept" "$manifest"; else rm -f "$manifest"; fi
  rm -rf "$prefix"
}
trap restore EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null || { echo "FAIL: cmake --install"; exit 1; }
got=$(cd "$prefix" && find . ! -type d | sed 's|^\./||' | sort)
want=$(expected_files cmake)
if [ "$got" != "$want" ]; then
  echo "FAIL: the install differs from files.txt (< installed, > listed):"
  diff <(echo "$got") <(echo "$want") | grep '^[<>]'
  exit 1
fi
check_tree "$prefix" bin "$version" || { echo "FAIL"; exit 1; }
# Built from a git checkout, --version names a commit of it (HEAD when the
# build was made, which may have moved on since).
if git -C "$source" rev-parse HEAD >/dev/null 2>&1; then
  for tool in flyover flyover-capture; do
    out=$("$prefix/bin/$tool" --version)
    commit=$(sed -n "s/^$tool $version (commit \([0-9a-f]\{12\}\)[,)].*/\1/p" <<<"$out")
    [ -n "$commit" ] && git -C "$source" merge-base --is-ancestor "$commit" HEAD 2>/dev/null ||
      { echo "FAIL: $tool --version says '$out', not a commit of this checkout"; exit 1; }
  done
fi
# The README's uninstall line.
xargs -d '\n' rm -f <"$manifest"
left=$(find "$prefix" ! -type d)
[ -z "$left" ] || { echo "FAIL: left after uninstalling by the manifest: $left"; exit 1; }
echo "ok: $(wc -l <<<"$got") files, all checked"
