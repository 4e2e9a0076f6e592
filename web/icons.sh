#!/usr/bin/env bash
# The page's icons, made at build time from the program's own world: a frame
# of the autopilot's flight from the native capture tool (built in
# build-web/native where it is missing), cut square and scaled.
#   web/icons.sh SITE_DIR
set -euo pipefail
cd "$(dirname "$0")/.."
site=$1
native=build-web/native
capture=$native/flyover-capture
if [ ! -x "$capture" ]; then
  cmake -S . -B "$native" -DCMAKE_BUILD_TYPE=Release -DFLYOVER_TESTS=OFF -DFLYOVER_BENCHMARKS=OFF >/dev/null
fi
cmake --build "$native" --target flyover-capture -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" >/dev/null
frames=$(mktemp -d)
trap 'rm -rf "$frames"' EXIT
# Pass 420: six seconds in, over hills with the sky above them.
"$capture" --frames 420 --every 420 --png "$frames"
for size in 192 512; do python3 web/icon.py "$frames/frame-000420.png" "$size" "$site/icon-$size.png"; done
# The maskable icon is the picture to its edges: no part of it needs the
# safe zone.
python3 web/icon.py "$frames/frame-000420.png" 512 "$site/icon-maskable-512.png"
