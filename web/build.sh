#!/usr/bin/env bash
# Builds the page into build-web/site (or the folder given) with Debian's
# Emscripten, installing it first where it is missing. FLYOVER_WERROR=ON
# makes warnings errors.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
install_missing cmake emscripten
out=${1:-build-web}
export NODE_PATH=/usr/share/nodejs
emcmake cmake -S . -B "$out" -DCMAKE_BUILD_TYPE=Release -DFLYOVER_WERROR="${FLYOVER_WERROR:-OFF}" >/dev/null
cmake --build "$out" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
echo "page: $out/site/index.html"
