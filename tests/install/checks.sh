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

# The options TOOL's --help lists, one a line: NAMES|VALUE|DEFAULT, NAMES
# as CLI11 writes them (-h,--help), VALUE its type name, DEFAULT the value
# shown after it (--every K=1) or stated in the text (default 700), or
# "words" where the text states it in words (default: here). Empty where
# there is none.
help_options() {
  "$1" --help | awk '
    /^Options:/ { on = 1; next }
    on && /^$/ { exit }
    on && /^ +-/ {
      line = $0; sub(/^ +/, "", line)
      at = index(line, "  "); usage = at ? substr(line, 1, at - 1) : line
      text = at ? substr(line, at) : ""
      n = split(usage, w, " "); value = n > 1 ? w[2] : ""; def = ""
      if (value ~ /=/) { def = substr(value, index(value, "=") + 1); sub(/=.*/, "", value) }
      if (match(text, /default:? [0-9]+/)) { def = substr(text, RSTART, RLENGTH); sub(/.* /, "", def) }
      else if (text ~ /default: [a-z]/) def = "words"
      print w[1] "|" value "|" def
    }'
}

# The entries of the option list in the DESCRIPTION of the man page PAGE
# (gzipped), one a line: NAMES|VALUE|TEXT, NAMES as --help writes them,
# VALUE the first Ar of the .It line, TEXT the entry's lines joined.
page_options() {
  zcat "$1" | awk '
    function flush() { if (names != "") print names "|" value "|" text; names = "" }
    /^\.Sh / { if (list) { flush(); exit } desc = ($0 == ".Sh DESCRIPTION"); next }
    !desc { next }
    /^\.Bl / { depth++; next }
    /^\.El/ { if (depth-- == 1 && list) { flush(); exit } next }
    depth == 1 && /^\.It / {
      if (!list && $2 != "Fl") next
      list = 1; flush(); value = ""; text = ""
      for (i = 2; i <= NF; i++) {
        if ($i == "Fl" && i < NF) names = names (names == "" ? "" : ",") "-" $(i + 1)
        if ($i == "Ar" && value == "" && i < NF) value = $(i + 1)
      }
      next
    }
    list && depth >= 1 { text = text " " $0 }
    END { flush() }'
}

# Lists every difference between the options TOOL's --help gives and those
# its man page PAGE describes: names, value names and defaults.
options_agree() {
  local tool=$1 name=${1##*/} help entries bad=0 names value def entry long pname had
  local page=$2
  pname=${page##*/}
  pname=${pname%.gz}
  help=$(help_options "$tool")
  [ -n "$help" ] || { echo "$name --help lists no option"; return 1; }
  entries=$(page_options "$page")
  [ -n "$entries" ] || { echo "$pname has no option list"; return 1; }
  while IFS='|' read -r names value def; do
    long=${names##*,}
    entry=$(grep -E "^([^|]*,)?$long(\||,)" <<<"$entries" | head -n 1)
    if [ -z "$entry" ]; then
      echo "$name --help lists $long, which the man page $pname does not describe"; bad=1; continue
    fi
    [ "${entry%%|*}" = "$names" ] ||
      { echo "$name $long: --help names it $names, $pname ${entry%%|*}"; bad=1; }
    entry=${entry#*|}
    had=${entry%%|*}
    [ "$had" = "$value" ] ||
      { echo "$name $long: --help's value is ${value:-none}, $pname's ${had:-none}"; bad=1; }
    entry=${entry#*|}
    case $def in
      "") ;;
      words) grep -qi 'default' <<<"$entry" ||
        { echo "$name $long: --help states a default, its entry in $pname does not"; bad=1; } ;;
      *) grep -qiE "default,? (is )?$def([^0-9]|$)" <<<"$entry" ||
        { echo "$name $long: --help's default is $def, its entry in $pname does not say 'default $def'"; bad=1; } ;;
    esac
  done <<<"$help"
  while IFS='|' read -r names value def; do
    long=${names##*,}
    grep -qE "^([^|]*,)?$long\|" <<<"$help" ||
      { echo "$pname describes $long, which $name --help does not list"; bad=1; }
  done <<<"$entries"
  return $bad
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
    # The options --help lists and those the page's option list describes
    # are the same, with the same value names and defaults.
    "$prefix/$bindir/$tool" --help >/dev/null || { echo "$tool --help failed"; bad=1; }
    options_agree "$prefix/$bindir/$tool" "$page" || bad=1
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
