#!/usr/bin/env bash
# Test mode's passes per second in Chromium and under Node beside the native
# capture tool's, measured in turn in one session (see web/test/speed.cjs).
#   ./web/tools/speed.sh [NATIVE_BUILD [PASSES [ROUNDS]]]   (defaults: build 20000 9)
# Needs what ./web/test.sh needs.
set -euo pipefail
cd "$(dirname "$0")/../.."
. web/tools/browser.sh
native_build=${1:-build}
passes=${2:-20000}
rounds=${3:-9}
capture=$native_build/flyover-capture
npm_dir=build-web/npm
[ -x "$capture" ] || { echo "no $capture: build the native tree first" >&2; exit 1; }
./web/tools/build.sh build-web >/dev/null
npm_modules "$npm_dir"
serve_page /dev/null
PLAYWRIGHT_CORE="$PWD/$npm_dir/node_modules/playwright-core" CHROMIUM="$(command -v chromium)" \
  node web/test/speed.cjs "$(realpath "$capture")" "http://127.0.0.1:$port/" build-web/site/flyover.js \
  "$passes" "$rounds"
