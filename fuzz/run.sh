#!/usr/bin/env bash
# Builds the fuzz targets with clang in build-fuzz/ and runs each for SECONDS
# (default 30). The corpus grows in build-fuzz/corpus/ from run to run; a
# finding is written to build-fuzz/ as crash-* (or timeout-*, leak-*) and
# fails the script. Without a clang that can link libFuzzer it says so and
# ends with status 77 (skipped). FLYOVER_WERROR=ON makes warnings errors.
#   fuzz/run.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
secs=${1:-30}

probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' \
  >"$probe/p.cpp"
if ! command -v clang++ >/dev/null || ! clang++ -fsanitize=fuzzer "$probe/p.cpp" -o "$probe/p" 2>/dev/null; then
  echo "fuzz: skipped (needs clang++ with libFuzzer: apt-get install clang libclang-rt-14-dev)"
  exit 77
fi

CC=clang CXX=clang++ cmake -S . -B build-fuzz -DFLYOVER_FUZZ=ON -DFLYOVER_TESTS=OFF \
  -DFLYOVER_WINDOW=OFF -DFLYOVER_BENCHMARKS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DFLYOVER_WERROR="${FLYOVER_WERROR:-OFF}" >/dev/null
cmake --build build-fuzz -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target fuzz_keyboard fuzz_key_script >/dev/null

# Seeds: the autopilot alone, Z held (one press keeps manual steering for
# 127 passes), a turn held, a burst of everything.
kb=build-fuzz/corpus/keyboard
ks=build-fuzz/corpus/key_script
mkdir -p "$kb" "$ks"
printf '\370%.0s' {1..10} >"$kb/quiet"
printf '\371\054%.0s' {1..10} >"$kb/z-held"
printf '\371\115%.0s' {1..10} >"$kb/right-held"
printf '\007\340\110\054\113\315\340\372' >"$kb/burst"
cp tests/fixtures/keys-basic.txt "$ks/"

status=0
for t in keyboard key_script; do
  log=build-fuzz/fuzz_$t.log
  if build-fuzz/fuzz/fuzz_$t -max_total_time="$secs" -timeout=60 -max_len=512 \
      -artifact_prefix=build-fuzz/ -print_final_stats=1 "build-fuzz/corpus/$t" >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    passes=$(sed -n 's/^keyboard fuzz: \([0-9]*\) passes audited/, \1 passes audited/p' "$log")
    echo "fuzz_$t: clean, $runs executions$passes in ${secs} s (corpus $(ls "build-fuzz/corpus/$t" | wc -l) inputs)"
  else
    echo "fuzz_$t: FAILED; the end of $log:"
    tail -n 30 "$log"
    status=1
  fi
done
exit $status
