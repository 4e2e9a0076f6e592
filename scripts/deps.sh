# Installs the Debian packages a build needs that are not there yet.
# Sourced by scripts/run and scripts/test; takes the package names to need.
# Elsewhere than on Debian it says what to install and leaves that to you.
install_missing() {
  if ! command -v dpkg-query >/dev/null || ! command -v apt-get >/dev/null; then
    echo "no apt-get here: install the equivalents of $* yourself"
    return 0
  fi
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  # dpkg's progress goes to a log, shown only when the install fails.
  local log status=0
  log=$(mktemp)
  { $sudo apt-get update -qq &&
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
  } >"$log" 2>&1 || status=$?
  [ $status -eq 0 ] || { echo "the install failed:"; tail -n 30 "$log"; }
  rm -f "$log"
  return $status
}
# Whether install_missing can install: then every test step can run, and a
# step that skips is a fault.
can_install() { command -v dpkg-query >/dev/null && command -v apt-get >/dev/null; }

# FFmpeg's libraries write the capture tool's videos; its programs read them
# back in the tests.
BUILD_PACKAGES=(build-essential cmake pkg-config zlib1g-dev libisal-dev libcli11-dev libpng-dev libgif-dev libsdl2-dev
  libavformat-dev libavcodec-dev libavutil-dev)
# dpkg-shlibdeps finds the package's dependencies, among the files that file(1)
# says are programs.
PACKAGE_PACKAGES=(dpkg-dev file)
# clang builds the sanitizer tree and the fuzz targets; libFuzzer and
# clang's sanitizer runtimes come in libclang-rt-dev, the runtime of the
# default clang. python3 reads ctest's JUnit report for skipped tests.
TEST_PACKAGES=(libgtest-dev libgmock-dev libbenchmark-dev valgrind xvfb xauth xdotool evilwm libx11-dev libxext-dev libxfixes-dev x11-utils
  clang libclang-rt-dev python3 desktop-file-utils appstream mandoc man-db ffmpeg)
# The package's test: Debian's checker, and debootstrap for the fresh machine
# it installs the package on.
PACKAGE_TEST_PACKAGES=(lintian debootstrap)

# The screensaver hack's test runs it under xscreensaver itself.
TEST_PACKAGES+=(xscreensaver procps)

# scripts/check-format holds the sources to .clang-format with Debian 12's
# clang-format, version 14.
TEST_PACKAGES+=(clang-format)

# The web page: its compiler, Node and npm for its tests, the browser that
# runs them, python3 for the local server.
WEB_PACKAGES=(emscripten nodejs npm chromium python3)
# Node and npm count as there when their commands are, whichever package
# brought them (a Node package from elsewhere conflicts with Debian's npm).
install_web() {
  local need=()
  for p in "${WEB_PACKAGES[@]}"; do
    case $p in
      nodejs) command -v node >/dev/null || need+=(nodejs) ;;
      npm) command -v npm >/dev/null || need+=(npm) ;;
      python3) command -v python3 >/dev/null || need+=(python3) ;;
      *) need+=("$p") ;;
    esac
  done
  install_missing "${need[@]}"
}

# The Windows build (scripts/windows): mingw-w64's cross compilers, the
# tools the libraries' own builds use (nasm for x264's, libvpx's and ISA-L's
# assembly; dpkg-dev to unpack Debian's source packages), Wine to run what is
# built, NSIS for the installer and zip for the archive.
WINDOWS_PACKAGES=(mingw-w64 nasm cmake ninja-build make pkg-config dpkg-dev xz-utils libcli11-dev
  wine wine64 nsis zip)
