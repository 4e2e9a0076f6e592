#!/usr/bin/env bash
# Bad input to flyover-capture, one case a line: each must give exit status 2,
# a message that names what is wrong, and nothing on stdout. A few inputs that
# look odd but are valid come last, with what they must print. A case that
# runs for a minute counts as a hang.
#   capture_cli_test.sh CAPTURE
set -uo pipefail
capture=$(realpath "$1")
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"

# Key scripts.
printf '10 down Up\n20 up Up\n10 down Left\n' >backwards.txt
printf '0 down Up\n' >zero.txt
printf '5 down Up\n-5 up Up\n' >negative.txt
printf '18446744073709551616 down Up\n' >overflow.txt
printf '10 down up\n' >name-case.txt
printf '10 DOWN Up\n' >action-case.txt
printf '10 down esc\n' >esc-case.txt
printf '10 down 81\n' >release-as-press.txt
printf '10 byte 100\n' >wide-byte.txt
printf '10 down\n' >two-fields.txt
printf '1 down Up\n\x7fELF\x02\x01\x01\x00\x00\x00\x00\x00\x03\x00\x3e\x00\n' >binary-nul.bin
printf '\x89PNG\r\n\x1a\n\xff\xd8\xff\xe0\x10\x4a\x46\x49\x46\n' >binary.bin
{ printf '1 down Up\n'; head -c 1048576 /dev/zero | tr '\0' 'A'; printf '\n'; } >long-line.txt
: >empty.txt
printf '# comment only\r\n\n  \t\n10 down Up # hold\r\n40 up Up\n40 byte E0\n' >odd-but-valid.txt
mkdir adir

fails=0
# bad PATTERN ARGS...: status 2, stderr matching PATTERN (extended regex), no stdout.
bad() {
  local pattern=$1
  shift
  timeout 60 "$capture" "$@" >out 2>err
  local status=$?
  local why=""
  [ "$status" -eq 2 ] || why+=" status $status;"
  [ -s out ] && why+=" wrote $(wc -c <out) bytes to stdout;"
  grep -Eq -- "$pattern" err || why+=" message does not match /$pattern/;"
  if [ -n "$why" ]; then
    echo "FAIL: $*:$why message: $(head -c 300 err)"
    fails=$((fails + 1))
  fi
}
# good LINES ARGS...: status 0, nothing on stderr, LINES lines on stdout.
good() {
  local lines=$1
  shift
  timeout 60 "$capture" "$@" >out 2>err
  local status=$?
  if [ "$status" -ne 0 ] || [ -s err ] || [ "$(wc -l <out)" -ne "$lines" ]; then
    echo "FAIL: $*: status $status, $(wc -l <out) lines (want $lines), stderr: $(head -c 300 err)"
    fails=$((fails + 1))
  fi
}

# Options.
bad "not expected: --bogus"                        --bogus
bad "--FRAMES"                                     --FRAMES 5
bad "not expected: extra"                          --frames 5 extra
bad "--frames: .*missing"                          --trace --frames
bad "--keys: .*missing"                            --keys
bad "--frames: 'abc' is not a whole number"      --frames abc
bad "--frames: '5x' is not a whole number"       --frames 5x
bad "--frames: '1.5' is not a whole number"      --frames 1.5
bad "--frames: '-5' is not a whole number"       --frames -5
bad "--frames: '-0' is not a whole number"       --frames -0
bad "--frames: '\+5' is not a whole number"      --frames +5
bad "--frames: '0x10' is not a whole number"     --frames 0x10
bad "--frames: '' is not a whole number"         --frames ''
bad "--frames: 18446744073709551616 is out of range" --frames 18446744073709551616
bad "--frames: 99999999999999999999999 is out of range" --frames 99999999999999999999999
bad "--frames: At Most 1"                          --frames 5 --frames 6
# Key script files.
bad "nope.txt: cannot read: No such file"          --keys nope.txt
bad "adir: is a directory"                         --keys adir
bad "no file name"                                 --keys ''
bad "/dev/zero:1: not a text line \(NUL byte\)"    --keys /dev/zero
bad "binary-nul.bin:2: not a text line \(NUL byte\)" --keys binary-nul.bin
bad "binary.bin:1: expected 'PASS ACTION CODE'"    --keys binary.bin
bad "long-line.txt:2: line longer than 4096 bytes" --keys long-line.txt
# Key script lines.
bad "zero.txt:1: pass numbers start at 1"          --keys zero.txt
bad "negative.txt:2: pass number '-5' is not a decimal number" --keys negative.txt
bad "overflow.txt:1: pass number '18446744073709551616' is too large" --keys overflow.txt
bad "backwards.txt:3: pass 10 comes after pass 20" --keys backwards.txt
bad "name-case.txt:1: unknown key 'up'"            --keys name-case.txt
bad "action-case.txt:1: unknown action 'DOWN'"     --keys action-case.txt
bad "esc-case.txt:1: unknown key 'esc'"            --keys esc-case.txt
bad "release-as-press.txt:1: '81' is not a scan code" --keys release-as-press.txt
bad "wide-byte.txt:1: unknown key '100'"           --keys wide-byte.txt
bad "two-fields.txt:1: expected 'PASS ACTION CODE', got 2 fields" --keys two-fields.txt
# The script is read before anything runs: a bad one with --trace prints nothing.
bad "backwards.txt:3:"                             --trace --frames 5 --keys backwards.txt

# A trace that cannot be written: the message and status, though the run
# itself went through.
"$capture" --frames 3 --trace >/dev/full 2>err
status=$?
if [ "$status" -ne 2 ] || ! grep -q "writing the trace: No space left on device" err; then
  echo "FAIL: --trace >/dev/full: status $status, message: $(head -c 300 err)"
  fails=$((fails + 1))
fi

# Valid: the world line alone; an empty script; decimal, not octal; comments,
# blank lines and CR LF line ends.
good 1   --frames 0 --trace
good 3   --frames 2 --trace --keys empty.txt
good 11  --frames 010 --trace
good 51  --frames 50 --trace --keys odd-but-valid.txt

[ "$fails" -eq 0 ] && echo "all cases give their message and status"
exit $((fails > 0))
