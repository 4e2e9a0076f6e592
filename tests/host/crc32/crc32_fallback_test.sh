#!/usr/bin/env bash
# Without ISA-L (here: with pkg-config hidden from CMake) the build takes
# zlib's CRC-32 and its warning names the package to install.
#   crc32_fallback_test.sh SOURCE_DIR C_COMPILER
set -euo pipefail
src=$1
cc=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if ! cmake -S "$src" -B "$work" -DCMAKE_C_COMPILER="$cc" -DCMAKE_DISABLE_FIND_PACKAGE_PkgConfig=ON \
     -DFLYOVER_TESTS=OFF -DFLYOVER_BENCHMARKS=OFF -DFLYOVER_WINDOW=OFF >"$work/configure.log" 2>&1; then
  echo "configure failed:"; cat "$work/configure.log"; exit 1
fi
grep -q "apt-get install libisal-dev" "$work/configure.log" ||
  { echo "the configure did not name libisal-dev:"; cat "$work/configure.log"; exit 1; }
cmake --build "$work" --target flyover_crc32 >"$work/build.log" 2>&1 ||
  { echo "the zlib CRC-32 did not build:"; cat "$work/build.log"; exit 1; }
lib=$(find "$work" -name 'libflyover_crc32.a' | head -n 1)
[ -n "$lib" ] || { echo "no libflyover_crc32.a in the fall-back build"; exit 1; }
symbols=$(nm "$lib")
grep -q ' T flyover_crc32$' <<<"$symbols" || { echo "flyover_crc32 not defined:"; echo "$symbols"; exit 1; }
grep -q ' U crc32_z$' <<<"$symbols" || { echo "the fall-back does not call zlib's crc32_z:"; echo "$symbols"; exit 1; }
if grep -q 'crc32_gzip_refl' <<<"$symbols"; then echo "the fall-back still calls ISA-L"; exit 1; fi
echo "without ISA-L: zlib's CRC-32, and the warning names libisal-dev"
