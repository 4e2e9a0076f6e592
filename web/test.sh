#!/usr/bin/env bash
# Builds the page and tests it: the engine's trace under Node and in headless
# Chromium against the native capture tool's, and the page in Chromium. The
# rest of the tree (scripts/test) runs the page's tests only through it, so
# it sits at web/ rather than among the tools in web/tools.
# Installs what it needs where it is missing (emscripten, node, npm,
# chromium), and builds flyover-capture in the native build (default: build/,
# made without tests if it is not there), and the page in its own build
# (default: build-web/). Where the tools cannot be installed it says so and
# ends with status 77 (skipped).
#   web/test.sh [NATIVE_BUILD_DIR [PAGE_BUILD_DIR]]
set -euo pipefail
cd "$(dirname "$0")/.."
native_build=${1:-build}
out=${2:-build-web}
capture=$native_build/flyover-capture
. scripts/deps.sh
. web/tools/browser.sh
install_missing "${BUILD_PACKAGES[@]}"
install_web
for tool in emcmake node npm chromium python3; do
  command -v "$tool" >/dev/null || { echo "web: skipped (needs $tool: scripts/deps.sh lists the packages)"; exit 77; }
done
if [ ! -f "$native_build/CMakeCache.txt" ]; then
  cmake -S . -B "$native_build" -DFLYOVER_TESTS=OFF -DFLYOVER_BENCHMARKS=OFF >/dev/null
fi
# frame_match (the X tests' tool) makes the native sharp scaler's picture
# that the page's canvas is compared with; a build without tests has none.
targets=(flyover-capture)
frame_match=
# (grep reads it all: under pipefail, -q would end the listing early and fail it.)
if cmake --build "$native_build" --target help 2>/dev/null | grep -w frame_match >/dev/null; then
  targets+=(frame_match)
  frame_match=$(realpath "$native_build/tests/host/frame_match")
fi
cmake --build "$native_build" --target "${targets[@]}" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" >/dev/null

FLYOVER_NATIVE_BUILD=$native_build ./web/tools/build.sh "$out" >/dev/null
site=$out/site
work=$out/test
mkdir -p "$work"
keys=tests/fixtures/keys-basic.txt
# 20,000 lines, more than a query string carries (servers cap it at 64 KiB).
long_keys=$work/script-20000.txt
awk 'BEGIN { split("Up Left Z Right", k, " ");
             for (i = 0; i < 20000; i++) print 1 + int(i / 4), int(i / 4) % 2 ? "up" : "down", k[i % 4 + 1] }' > "$long_keys"

echo "== native traces"
"$capture" --trace --frames 3000 > "$work/autopilot-3000.txt"
"$capture" --trace --keys "$keys" --frames 1000 > "$work/keys-basic.txt"
"$capture" --trace --keys "$long_keys" --frames 5100 > "$work/keys-20000.txt"

failed=0
# The traces check the CRC's vector lanes on whole frames only.
echo "== Node: the page's CRC-32 over other lengths and alignments"
NODE_PATH=/usr/share/nodejs emcc -O3 -msimd128 -sSINGLE_FILE=1 -sENVIRONMENT=node \
  -I. host/crc32/crc32_web.c tests/host/crc32/crc32_web_check.c -o "$work/crc32-check.js"
node "$work/crc32-check.js" || failed=1

echo "== Node: the compiled engine's traces"
check_node() {
  local name=$1; shift
  if node web/test/trace.cjs "$site/flyover.js" "$@" > "$work/node-$name.txt" &&
     diff -q "$work/$name.txt" "$work/node-$name.txt" >/dev/null; then
    echo "node $name: identical, $(wc -l < "$work/$name.txt") lines"
  else
    echo "node $name: DIFFERS from native"
    diff "$work/$name.txt" "$work/node-$name.txt" | head -n 4 || true
    failed=1
  fi
}
check_node autopilot-3000 3000
check_node keys-basic 1000 "$keys"

echo "== Node: the page's modules against the engine"
FLYOVER_SITE="$site" ESBUILD="$PWD/$out/npm-build/node_modules/esbuild" \
  node --test web/test/modules.test.cjs || failed=1

echo "== Chromium: the page"
npm_dir=$out/npm
npm_modules "$npm_dir"
serve_page "$work/server.log" "$out"

FLYOVER_URL="http://127.0.0.1:$port/" FLYOVER_SITE="$site" FLYOVER_NATIVE="$work" FLYOVER_KEYS="$keys" \
FLYOVER_LONG_KEYS="$long_keys" FLYOVER_CAPTURE="$(realpath "$capture")" FLYOVER_FRAME_MATCH="$frame_match" \
FLYOVER_ARTIFACTS="$out/artifacts" PLAYWRIGHT_CORE="$PWD/$npm_dir/node_modules/playwright-core" \
CHROMIUM="$(command -v chromium)" \
  node --test web/test/browser.test.cjs || failed=1
echo "screenshots: $out/artifacts/"

echo "== Lighthouse: the served page's scores"
FLYOVER_NATIVE_BUILD=$native_build ./web/tools/lighthouse.sh "$out" || failed=1
exit "$failed"
