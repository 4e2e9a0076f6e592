#!/usr/bin/env bash
# Test mode's passes per second in Chromium and under Node beside the native
# capture tool's, measured in turn in one session (see web/test/speed.cjs).
#   ./web/speed.sh [NATIVE_BUILD [PASSES [ROUNDS]]]   (defaults: build 20000 9)
# Needs what ./web/test.sh needs; run ./web/test.sh once first for its npm modules.
set -euo pipefail
cd "$(dirname "$0")/.."
native_build=${1:-build}
passes=${2:-20000}
rounds=${3:-9}
capture=$native_build/flyover-capture
npm_dir=build-web/npm
[ -x "$capture" ] || { echo "no $capture: build the native tree first" >&2; exit 1; }
[ -d "$npm_dir/node_modules/playwright-core" ] || { echo "no $npm_dir: run ./web/test.sh first" >&2; exit 1; }
./web/build.sh build-web >/dev/null
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
./web/serve.sh "$port" >/dev/null 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null || true' EXIT
for _ in $(seq 50); do
  python3 -c "import urllib.request; urllib.request.urlopen('http://127.0.0.1:$port/')" 2>/dev/null && break
  sleep 0.1
done
PLAYWRIGHT_CORE="$PWD/$npm_dir/node_modules/playwright-core" CHROMIUM="$(command -v chromium)" \
  node web/test/speed.cjs "$(realpath "$capture")" "http://127.0.0.1:$port/" build-web/site/flyover.js \
  "$passes" "$rounds"
