#!/usr/bin/env bash
# Cross-builds the libraries the Windows programs need, from Debian's own
# source packages with Debian's patches, into a prefix named after this
# script's hash: a change here makes a new prefix, an unchanged script reuses
# the one there is. The prefix counts only once .complete is in it, written
# last, so a build cut short is made again and others may wait on the file.
#   scripts/windows-deps.sh          build what is missing; print the prefix
#   scripts/windows-deps.sh --path   print the prefix only
# Needs the packages of WINDOWS_PACKAGES (scripts/deps.sh); scripts/windows
# installs them.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
hash=$(sha256sum "$here/windows-deps.sh" | cut -c1-16)
root=${XDG_CACHE_HOME:-$HOME/.cache}/flyover/windows
prefix=$root/deps-$hash
case ${1:-} in
  --path) echo "$prefix"; exit 0 ;;
  "") ;;
  *) echo "usage: scripts/windows-deps.sh [--path]" >&2; exit 2 ;;
esac
[ -e "$prefix/.complete" ] && { echo "$prefix"; exit 0; }

mkdir -p "$root"
# Two builds at once wait for each other; the second finds the prefix done.
exec 9>"$root/deps-$hash.lock"
flock 9
[ -e "$prefix/.complete" ] && { echo "$prefix"; exit 0; }

host=x86_64-w64-mingw32
jobs=$(nproc)
work=$root/build-$hash
rm -rf "$prefix" "$work"
mkdir -p "$prefix"/{bin,include,lib/pkgconfig,share/licenses} "$work"/{logs,sources}
started=$(date +%s)

# The source packages come from the Debian mirror the system already uses,
# through a source list of this script's own, so apt's configuration is left
# as it is.
mirror=$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources 2>/dev/null |
  grep -v '^[[:space:]]*#' | grep -oE 'https?://[^ ]+/debian/?( |$)' | grep -v security | head -n1 | tr -d ' ' || true)
mirror=${mirror:-http://deb.debian.org/debian}
apt_dir=$root/apt
mkdir -p "$apt_dir"/{sources,lists/partial,cache/archives/partial}
cat >"$apt_dir/sources/bookworm.sources" <<EOF
Types: deb-src
URIs: $mirror
Suites: bookworm
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
apt_options=(-o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$apt_dir/sources"
  -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache"
  -o "APT::Sandbox::User=$(id -un)")
packages=(zlib libpng1.6 giflib libisal libsdl2 googletest x264 libvpx ffmpeg)
echo "fetching the source packages from $mirror" >&2
apt-get "${apt_options[@]}" -qq update
(cd "$work/sources" && apt-get "${apt_options[@]}" -qq source --download-only "${packages[@]}" >/dev/null)

# Each source unpacked with Debian's patches applied; its version and its
# copyright go into the prefix for the packages' notices.
declare -A src
for p in "${packages[@]}"; do
  dsc=$(ls "$work/sources/${p}"_*.dsc)
  dir=$work/$p
  dpkg-source -q -x "$dsc" "$dir" >"$work/logs/unpack-$p.log" 2>&1 || {
    echo "unpacking $dsc failed:" >&2
    tail -n 20 "$work/logs/unpack-$p.log" >&2
    exit 1
  }
  src[$p]=$dir
  mkdir -p "$prefix/share/licenses/$p"
  cp "$dir/debian/copyright" "$prefix/share/licenses/$p/copyright"
  basename "$dsc" .dsc | sed 's/_/ /' >>"$prefix/share/licenses/versions.txt"
done

cc=$host-gcc-posix
cxx=$host-g++-posix
export PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig PKG_CONFIG_PATH=
toolchain=$work/toolchain.cmake
cat >"$toolchain" <<EOF
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER $cc)
set(CMAKE_CXX_COMPILER $cxx)
set(CMAKE_RC_COMPILER $host-windres)
set(CMAKE_FIND_ROOT_PATH "$prefix" /usr/$host)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
EOF
cmake_build() {
  local dir=$1
  shift
  cmake -S "$dir" -B "$dir/build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" "$@"
  cmake --build "$dir/build" -j "$jobs"
  cmake --install "$dir/build"
}

# zlib's and giflib's makefiles build for the machine they run on (Debian's
# zlib lacks the Windows one); each library is a few files of plain C.
archive() {
  local library=$1
  shift
  local objects=()
  for f in "$@"; do
    "$cc" -O2 -c "$f.c" -o "$f.o"
    objects+=("$f.o")
  done
  $host-ar rcs "$prefix/lib/$library" "${objects[@]}"
}

build_zlib() {
  cd "${src[zlib]}"
  archive libz.a adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast \
    inflate inftrees trees uncompr zutil
  cp zlib.h zconf.h "$prefix/include/"
  cp LICENSE "$prefix/share/licenses/zlib/"
}

build_libpng() {
  cmake_build "${src[libpng1.6]}" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
    -DPNG_EXECUTABLES=OFF -DZLIB_ROOT="$prefix" -DZLIB_LIBRARY="$prefix/lib/libz.a" \
    -DZLIB_INCLUDE_DIR="$prefix/include"
  cp "${src[libpng1.6]}/LICENSE" "$prefix/share/licenses/libpng1.6/"
}

build_giflib() {
  cd "${src[giflib]}"
  archive libgif.a dgif_lib egif_lib gifalloc gif_err gif_font gif_hash openbsd-reallocarray quantize
  cp gif_lib.h "$prefix/include/"
  cp COPYING "$prefix/share/licenses/giflib/"
}

# ISA-L has no pkg-config file of its own outside autotools: one is written.
build_libisal() {
  cd "${src[libisal]}"
  make -f Makefile.unx -j "$jobs" arch=mingw AS=nasm CC="$cc" AR=$host-ar lib
  mkdir -p "$prefix/include/isa-l"
  cp include/*.h "$prefix/include/isa-l/"
  cp bin/isa-l.a "$prefix/lib/libisal.a"
  cat >"$prefix/lib/pkgconfig/libisal.pc" <<EOF
prefix=$prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include
Name: libisal
Description: Intelligent Storage Acceleration Library
Version: 2.30.0
Libs: -L\${libdir} -lisal
Cflags: -I\${includedir}
EOF
  cp LICENSE "$prefix/share/licenses/libisal/"
}

build_libsdl2() {
  cmake_build "${src[libsdl2]}" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF
  cp "${src[libsdl2]}/LICENSE.txt" "$prefix/share/licenses/libsdl2/"
}

build_googletest() {
  cmake_build "${src[googletest]}" -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON
}

# x264 with its own Windows threads, so that the FFmpeg libraries that hold
# it need no pthread library.
build_x264() {
  cd "${src[x264]}"
  ./configure --host=$host --cross-prefix=$host- --prefix="$prefix" --enable-static \
    --disable-cli --disable-gpac --disable-opencl --enable-win32thread
  make -j "$jobs"
  make install
  cp COPYING "$prefix/share/licenses/x264/"
}

build_libvpx() {
  cd "${src[libvpx]}"
  mkdir -p build && cd build
  CROSS=$host- ../configure --target=x86_64-win64-gcc --prefix="$prefix" --as=nasm \
    --enable-static --disable-shared --disable-examples --disable-tools --disable-docs \
    --disable-unit-tests --disable-install-bins --disable-install-srcs --enable-vp9-highbitdepth
  make -j "$jobs"
  make install
  cp ../LICENSE ../PATENTS "$prefix/share/licenses/libvpx/"
}

# FFmpeg as the three DLLs the capture tool opens, with only what it uses.
# Linked statically into them, libvpx's and x264's -lpthread would bring in
# winpthreads' import library and its symbols twice; they use Windows'
# threads, so it goes from their pkg-config files. The DLLs link the rest of
# the compiler's runtime (winpthreads' clock_gettime and nanosleep)
# statically too, so that they are all a program has to ship; with no link
# time in them, the same sources make the same DLLs.
build_ffmpeg() {
  sed -i 's/ -lpthread//g' "$prefix/lib/pkgconfig/vpx.pc" "$prefix/lib/pkgconfig/x264.pc"
  cd "${src[ffmpeg]}"
  mkdir -p build && cd build
  ../configure --prefix="$prefix" --enable-cross-compile --target-os=mingw32 --arch=x86_64 \
    --cross-prefix=$host- --cc="$cc" --cxx="$cxx" --pkg-config=pkg-config --pkg-config-flags=--static \
    --extra-ldflags="-static -Wl,--no-insert-timestamp" \
    --enable-shared --disable-static --disable-debug --disable-doc \
    --disable-everything --disable-autodetect --disable-programs --disable-network \
    --disable-avdevice --disable-avfilter --disable-swscale --disable-swresample --disable-postproc \
    --enable-w32threads --enable-gpl --enable-libx264 --enable-libvpx --enable-mediafoundation \
    --enable-encoder=ffv1,libx264,libvpx_vp9,h264_mf --enable-muxer=matroska,mp4,webm \
    --enable-protocol=file
  make -j "$jobs"
  make install
  sed -i 's/ -lpthread//g' "$prefix"/lib/pkgconfig/libav*.pc
  cp ../COPYING.GPLv2 ../COPYING.LGPLv2.1 ../LICENSE.md "$prefix/share/licenses/ffmpeg/"
}

# CLI11 is headers alone, copied from Debian's libcli11-dev: its own CMake
# package names /usr/include, whose C library headers a cross build must not
# see.
install_cli11() {
  cp -r /usr/include/CLI "$prefix/include/"
  mkdir -p "$prefix/lib/cmake/CLI11" "$prefix/share/licenses/cli11"
  cat >"$prefix/lib/cmake/CLI11/CLI11Config.cmake" <<'EOF'
if(NOT TARGET CLI11::CLI11)
  add_library(CLI11::CLI11 INTERFACE IMPORTED)
  get_filename_component(_cli11_prefix "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)
  set_target_properties(CLI11::CLI11 PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${_cli11_prefix}/include")
  unset(_cli11_prefix)
endif()
EOF
  cp /usr/share/doc/libcli11-dev/copyright "$prefix/share/licenses/cli11/copyright"
  dpkg-query -W -f='cli11 ${Version}\n' libcli11-dev >>"$prefix/share/licenses/versions.txt"
}

# Runs a step in the background with its output in a log, shown if it fails.
declare -A running
start() {
  local step=$1
  ("build_$step" >"$work/logs/$step.log" 2>&1) &
  running[$step]=$!
}
finish() {
  local step=$1
  if ! wait "${running[$step]}"; then
    echo "building $step failed; the end of $work/logs/$step.log:" >&2
    tail -n 40 "$work/logs/$step.log" >&2
    exit 1
  fi
  echo "  $step built ($(($(date +%s) - started)) s)" >&2
}

echo "cross-building the libraries into $prefix" >&2
install_cli11
for step in zlib giflib libisal libsdl2 googletest x264 libvpx; do start "$step"; done
finish zlib
start libpng
finish x264
finish libvpx
start ffmpeg
for step in giflib libisal libsdl2 googletest libpng ffmpeg; do finish "$step"; done

rm -rf "$work"
touch "$prefix/.complete"
echo "the libraries took $(($(date +%s) - started)) s" >&2
echo "$prefix"
