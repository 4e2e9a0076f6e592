#!/usr/bin/env bash
# Builds the page into build-web/site (or the folder given) with Debian's
# Emscripten, and esbuild and mediabunny from npm (by
# web/tools/build/package-lock.json), installing them first where they are
# missing. FLYOVER_WERROR=ON makes warnings errors.
set -euo pipefail
cd "$(dirname "$0")/../.."
. scripts/deps.sh
. web/tools/browser.sh
install_missing cmake emscripten
command -v node >/dev/null || install_missing nodejs
command -v npm >/dev/null || install_missing npm
out=${1:-build-web}
site=$out/site
export NODE_PATH=/usr/share/nodejs
emcmake cmake -S . -B "$out" -DCMAKE_BUILD_TYPE=Release -DFLYOVER_WERROR="${FLYOVER_WERROR:-OFF}" >/dev/null
cmake --build "$out" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"

# The page's modules as one classic script: browsers load no module script
# from a file:// page.
npm_modules "$out/npm-build" web/tools/build
"$out/npm-build/node_modules/.bin/esbuild" web/src/main.js --bundle --format=iife \
  --target=chrome100,firefox100,safari15 --minify --log-level=warning --outfile="$site/page.js"
# Save video's worker and its muxer, loaded only once a video is saved: a
# classic script holding the worker's source, which also loads from disk.
NODE_PATH="$out/npm-build/node_modules" "$out/npm-build/node_modules/.bin/esbuild" \
  web/src/video_worker.js --bundle --format=iife --target=chrome100,firefox100,safari15 --minify \
  --log-level=warning --outfile="$out/video-worker.js"
node -e 'const fs = require("fs");
  fs.writeFileSync(process.argv[2], "globalThis.flyoverVideoWorker=" + JSON.stringify(fs.readFileSync(process.argv[1], "utf8")) + ";\n");' \
  "$out/video-worker.js" "$site/video-worker.js"
cp web/page/page.css web/page/manifest.webmanifest "$site/"
./web/tools/icons.sh "$site"

# Every file's address carries the build's hash, so a browser may keep them
# for a year and the service worker keeps each build apart.
build=$(cd "$site" && cat flyover.js page.js video-worker.js page.css manifest.webmanifest icon-*.png | sha256sum | cut -c1-16)
sed "s/@BUILD@/$build/g" web/page/index.html > "$site/index.html"
sed "s/@BUILD@/$build/g" web/page/sw.js > "$site/sw.js"
echo "page: $site/index.html (build $build)"
