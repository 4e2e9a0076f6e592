# What the install test and the package test both check of an installed
# tree. Sourced; each function prints what is wrong and returns 1.
#   expected_files cmake|deb   the list in files.txt for that kind of install
#   check_tree PREFIX BINDIR VERSION   validators, icons, man pages, --help and --version,
#                                      no FFmpeg among the libraries linked

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

expected_files() {
  local kind=$1 mark path
  while read -r mark path; do
    case $mark in '#'* | '') continue ;; esac
    if [ -z "$path" ]; then path=$mark; mark=""; fi
    [ -z "$mark" ] || [ "$mark" = "$kind" ] || continue
    [ "$kind" = deb ] && path=${path/#bin\//games/}
    echo "$path"
  done <"$here/files.txt" | sort
}

# The width and height a PNG's header gives.
png_size() {
  od -An -tu1 -j16 -N8 "$1" | awk '{ printf "%dx%d\n", $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8 }'
}

check_tree() {
  local prefix=$1 bindir=$2 version=$3 bad=0 id=org.flyover.flyover out f size page tool opt
  out=$(desktop-file-validate "$prefix/share/applications/$id.desktop" 2>&1) ||
    { echo "desktop-file-validate: $out"; bad=1; }
  [ -z "$out" ] || { echo "desktop-file-validate: $out"; bad=1; }
  grep -qx "Icon=$id" "$prefix/share/applications/$id.desktop" ||
    { echo "the menu entry does not name the icon $id"; bad=1; }
  # No note at any level, pedantic ones included.
  out=$(appstreamcli validate --no-net --pedantic --no-color \
    "$prefix/share/metainfo/$id.metainfo.xml" 2>&1) || bad=1
  if grep -qE '^[EWIP]: ' <<<"$out" || [ $bad -ne 0 ]; then echo "appstreamcli: $out"; bad=1; fi
  grep -q "<release version=\"$version\"" "$prefix/share/metainfo/$id.metainfo.xml" ||
    { echo "the AppStream entry has no release $version"; bad=1; }
  for f in "$prefix"/share/icons/hicolor/*/apps/$id.png; do
    size=${f%/apps/*}; size=${size##*/}
    [ "$(png_size "$f")" = "$size" ] || { echo "$f is $(png_size "$f"), not $size"; bad=1; }
  done
  for page in man5/flyover-keys.5 man6/flyover.6 man6/flyover-capture.6; do
    f=$prefix/share/man/$page.gz
    # Nothing at any level, but that the pages of other packages (SEE ALSO's
    # xscreensaver(1), taskset(1)) are not in the scratch prefix, and that the
    # prefix has no mandoc.db to find the project's own pages by.
    out=$(MANPATH=$prefix/share/man mandoc -T lint -W style "$f" 2>&1 |
      grep -vE 'STYLE: referenced manual not found: Xr (xscreensaver(-command|-settings)?|taskset) 1( \([0-9]+ times\))?$' |
      grep -vE 'outdated mandoc\.db lacks [a-z-]+\([0-9]\) entry')
    [ -z "$out" ] || { echo "mandoc -T lint ${page#*/}: $out"; bad=1; }
    out=$(MANWIDTH=80 man --warnings -l "$f" 2>&1 >/dev/null)
    [ -z "$out" ] || { echo "man --warnings ${page#*/}: $out"; bad=1; }
    # Its header and footer name the project and this version.
    zcat "$f" | grep -qx "\\.Os flyover $version" ||
      { echo "${page#*/} has no line '.Os flyover $version'"; bad=1; }
  done
  for tool in flyover flyover-capture; do
    page=$prefix/share/man/man6/$tool.6.gz
    # Every option --help lists has its own entry in the page's option list.
    "$prefix/$bindir/$tool" --help >/dev/null || { echo "$tool --help failed"; bad=1; }
    for opt in $("$prefix/$bindir/$tool" --help | grep -oE '^ +(-[a-z],)?--[a-z-]+' | tr ',' ' '); do
      zcat "$page" | grep -qE "^\\.It Fl ${opt#-}( |$)|^\\.It Fl .*, Fl ${opt#-}( |$)" ||
        { echo "$tool --help lists $opt, which the man page $tool.6 does not describe"; bad=1; }
    done
    # An option whose help takes - for a standard stream says so in its entry.
    while read -r opt stream; do
      zcat "$page" | awk -v o="$opt" '/^\.It /{ on = ($0 ~ "^\\.It Fl " substr(o, 2) "( |$)") } on' |
        grep -q "standard ${stream}put" ||
        { echo "$tool --help takes - for std$stream with $opt; its entry in $tool.6 does not"; bad=1; }
    done < <("$prefix/$bindir/$tool" --help | sed -nE 's/^ +(--[a-z-]+) .*-(:| for) std(in|out).*/\1 \3/p')
    # FFmpeg's libraries are opened for a video alone; a link line that
    # named them again would load them into every run.
    out=$(readelf -d "$prefix/$bindir/$tool") || { echo "readelf -d $tool failed"; bad=1; }
    f=$(grep -oE '\(NEEDED\).*\[libav[a-z]*\.so[.0-9]*\]' <<<"$out")
    [ -z "$f" ] || { echo "$tool links FFmpeg's libraries, loaded at every start: $f"; bad=1; }
    out=$("$prefix/$bindir/$tool" --version) || { echo "$tool --version failed"; bad=1; }
    [[ $out == "$tool $version"* ]] || { echo "$tool --version says '$out', not $version"; bad=1; }
    # Text that cannot be written is a failed write, not a silent success.
    for opt in --help --version; do
      out=$("$prefix/$bindir/$tool" $opt 2>&1 >/dev/full)
      f=$?
      [ $f -eq 1 ] && [ "$out" = "$tool: writing the ${opt#--}: No space left on device" ] ||
        { echo "$tool $opt >/dev/full: status $f, said '$out'"; bad=1; }
    done
  done
  return $bad
}
