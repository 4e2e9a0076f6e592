# What a Windows build installs: one folder, as the zip holds it and the
# installer puts it in Program Files. `cmake --install` stages it for
# scripts/windows. The programs at its top with the FFmpeg DLLs the capture
# tool opens beside them (Windows looks for a DLL in the program's folder
# first), README.txt, the licence, and the notices of everything the programs
# and DLLs hold.
set(programs flyover-capture)
if(TARGET flyover)
  list(PREPEND programs flyover)
endif()
if(TARGET flyover-scr)
  list(APPEND programs flyover-scr)
endif()
install(TARGETS ${programs} RUNTIME DESTINATION .)

foreach(dll avutil-57 avcodec-59 avformat-59)
  if(NOT EXISTS ${FLYOVER_WINDOWS_DEPS}/bin/${dll}.dll)
    message(FATAL_ERROR "${FLYOVER_WINDOWS_DEPS} has no ${dll}.dll: run scripts/windows-deps.sh")
  endif()
  install(FILES ${FLYOVER_WINDOWS_DEPS}/bin/${dll}.dll DESTINATION .)
endforeach()

# Text for Notepad: Windows line ends.
set(dist ${CMAKE_CURRENT_BINARY_DIR}/install-files)
configure_file(packaging/windows/README.txt.in ${dist}/README.txt @ONLY NEWLINE_STYLE CRLF)
file(READ LICENSE licence)
file(CONFIGURE OUTPUT ${dist}/LICENSE.txt CONTENT "${licence}" NEWLINE_STYLE CRLF)
install(FILES ${dist}/README.txt ${dist}/LICENSE.txt DESTINATION .)

# The notices: each library's Debian copyright file and its own licence, as
# the dependency build keeps them, and those of the compiler's runtime that
# every program links (libgcc and libstdc++ under the GCC runtime library
# exception, winpthreads, mingw-w64's start-up code). googletest is in no
# program.
set(notices ${FLYOVER_WINDOWS_DEPS}/share/licenses)
foreach(library zlib libpng1.6 giflib libisal libsdl2 cli11 x264 libvpx ffmpeg)
  if(NOT IS_DIRECTORY ${notices}/${library})
    message(FATAL_ERROR "${notices} lacks the notices of ${library}: run scripts/windows-deps.sh")
  endif()
  install(DIRECTORY ${notices}/${library} DESTINATION licenses)
endforeach()
install(FILES ${notices}/versions.txt DESTINATION licenses)
foreach(runtime "gcc-runtime|gcc-mingw-w64-base" "mingw-w64-runtime|mingw-w64-x86-64-dev")
  string(REPLACE "|" ";" runtime ${runtime})
  list(GET runtime 0 name)
  list(GET runtime 1 package)
  set(copyright /usr/share/doc/${package}/copyright)
  if(NOT EXISTS ${copyright})
    message(FATAL_ERROR "${copyright} is missing: apt-get install mingw-w64")
  endif()
  install(FILES ${copyright} DESTINATION licenses/${name})
endforeach()
