#!/usr/bin/env bash
# flyover-capture under valgrind memcheck: no error and no leak of any kind,
# and the same trace as without valgrind (a read of uninitialised memory that
# valgrind missed would most likely change it).
#   valgrind_capture.sh CAPTURE KEY_SCRIPT
set -euo pipefail
capture=$1
keys=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$capture" --frames 200 --keys "$keys" --trace >"$dir/plain"
valgrind --quiet --error-exitcode=99 --leak-check=full --show-leak-kinds=all \
  --errors-for-leak-kinds=all --num-callers=64 \
  --suppressions="$(dirname "$0")/valgrind_libraries.supp" "$capture" --frames 200 --keys "$keys" --trace >"$dir/memcheck"
cmp "$dir/plain" "$dir/memcheck"
echo "memcheck clean; $(wc -l <"$dir/memcheck") trace lines identical"
