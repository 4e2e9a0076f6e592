# Cross-builds the Windows programs on Debian with mingw-w64:
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/windows-x64.cmake \
#     -DFLYOVER_WINDOWS_DEPS=<prefix of scripts/windows-deps.sh>
# The -posix compilers, since only their thread model has std::thread. The
# libraries are looked for in the dependency prefix and mingw-w64's own root
# alone, so that nothing of the build machine's is seen.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(toolchain_host x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${toolchain_host}-gcc-posix)
set(CMAKE_CXX_COMPILER ${toolchain_host}-g++-posix)
set(CMAKE_RC_COMPILER ${toolchain_host}-windres)

set(FLYOVER_WINDOWS_DEPS "" CACHE PATH "The libraries cross-built by scripts/windows-deps.sh")
if(NOT FLYOVER_WINDOWS_DEPS AND DEFINED ENV{FLYOVER_WINDOWS_DEPS})
  set(FLYOVER_WINDOWS_DEPS "$ENV{FLYOVER_WINDOWS_DEPS}" CACHE PATH "" FORCE)
endif()
if(NOT IS_DIRECTORY "${FLYOVER_WINDOWS_DEPS}")
  message(FATAL_ERROR "FLYOVER_WINDOWS_DEPS must name the libraries' prefix: "
    "-DFLYOVER_WINDOWS_DEPS=$(scripts/windows-deps.sh)")
endif()
# try_compile runs the toolchain file again in a project of its own.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES FLYOVER_WINDOWS_DEPS)

set(CMAKE_FIND_ROOT_PATH ${FLYOVER_WINDOWS_DEPS} /usr/${toolchain_host})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_LIBDIR} ${FLYOVER_WINDOWS_DEPS}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# No runtime DLL of the compiler's to ship: libgcc, libstdc++ and winpthreads
# are linked into each program. No link time in the headers, so that the same
# sources make the same programs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -Wl,--no-insert-timestamp")

# Build steps that run a program just built (the icon, the tests' discovery)
# run it under Wine.
get_filename_component(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run
  ABSOLUTE)
