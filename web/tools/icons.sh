#!/usr/bin/env bash
# The page's icons, made at build time from the program's own world by
# flyover-icon (the window's icon), built natively in FLYOVER_NATIVE_BUILD
# (default build-web/native, configured where it is missing): 192 and 512
# pixels, and a maskable 512.
#   web/tools/icons.sh SITE_DIR
set -euo pipefail
cd "$(dirname "$0")/../.."
site=$1
native=${FLYOVER_NATIVE_BUILD:-build-web/native}
if [ ! -f "$native/CMakeCache.txt" ]; then
  cmake -S . -B "$native" -DCMAKE_BUILD_TYPE=Release -DFLYOVER_TESTS=OFF -DFLYOVER_BENCHMARKS=OFF \
    -DFLYOVER_WINDOW=OFF >/dev/null
fi
cmake --build "$native" --target flyover-icon -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" >/dev/null
for size in 192 512; do "$native/flyover-icon" "$size" "$site/icon-$size.png"; done
# The maskable icon is the picture to its edges: no part of it needs the
# safe zone that a mask keeps.
"$native/flyover-icon" 512 "$site/icon-maskable-512.png"
