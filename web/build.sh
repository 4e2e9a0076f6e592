#!/usr/bin/env bash
# Builds the page into build-web/site (or the folder given) with Debian's
# Emscripten, installing it first where it is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
install_missing cmake emscripten
out=${1:-build-web}
export NODE_PATH=/usr/share/nodejs
emcmake cmake -S . -B "$out" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$out" -j "$(nproc)"
echo "page: $out/site/index.html"
