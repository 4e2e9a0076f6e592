# What `cmake --install` puts where, and the Debian package CPack makes of it.
# Included by the top-level CMakeLists once the programs are defined.
if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/install_windows.cmake)
  return()
endif()
include(GNUInstallDirs)

option(FLYOVER_DEBIAN_LAYOUT
  "Install as the Debian package does: programs in games/, copyright and changelog in the doc folder"
  OFF)
set(FLYOVER_APP_ID org.flyover.flyover)
set(FLYOVER_RELEASE_DATE 2026-12-26)  # of PROJECT_VERSION, for the AppStream entry and changelog
set(FLYOVER_MAINTAINER "The flyover developers <flyover@flyover.invalid>" CACHE STRING
  "The package's Maintainer field")

# Directories the install makes are 0755, never group-writable under a umask
# of 002; a umask can still take bits away, so scripts/package sets its own.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

if(FLYOVER_DEBIAN_LAYOUT)
  # Debian's games go in /usr/games, and its checker holds a games package to that.
  set(FLYOVER_INSTALL_PROGRAMDIR games)
else()
  set(FLYOVER_INSTALL_PROGRAMDIR ${CMAKE_INSTALL_BINDIR})
endif()

set(programs flyover-capture)
set(man_pages flyover-keys.5 flyover-capture.6)
if(TARGET flyover)
  list(PREPEND programs flyover)
  list(PREPEND man_pages flyover.6)
endif()
install(TARGETS ${programs} RUNTIME DESTINATION ${FLYOVER_INSTALL_PROGRAMDIR})
if(FLYOVER_DEBIAN_LAYOUT)
  # The compilers' names in .comment are of no use at run time; Debian's own
  # strip step drops them too.
  foreach(program IN LISTS programs)
    install(CODE "execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${FLYOVER_INSTALL_PROGRAMDIR}/${program}\"
      COMMAND_ERROR_IS_FATAL ANY)")
  endforeach()
endif()

if(TARGET flyover_saver)
  # What xscreensaver's settings dialog reads to offer the hack.
  install(FILES host/saver/flyover.xml DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/xscreensaver/config)
  if(FLYOVER_DEBIAN_LAYOUT)
    # The hack's entry runs plain `flyover`, found on the PATH xscreensaver
    # hands its hacks: the session's with xscreensaver's own folder in front.
    # Root's has no /usr/games, nor have some display managers' and service
    # managers' sessions; a link in that folder finds the program whatever
    # the session's PATH. Relative, as Debian wants a link within /usr.
    set(hack_dir ${CMAKE_INSTALL_LIBEXECDIR}/xscreensaver)
    install(CODE "file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${hack_dir}\")
      file(CREATE_LINK ../../${FLYOVER_INSTALL_PROGRAMDIR}/flyover
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${hack_dir}/flyover\" SYMBOLIC)")
  endif()
endif()

# Man pages and the changelog go gzipped, and without a time stamp, so that
# the same sources make the same files.
find_program(GZIP gzip REQUIRED)
set(dist ${CMAKE_CURRENT_BINARY_DIR}/install-files)
file(MAKE_DIRECTORY ${dist})
function(flyover_gzip source output)
  add_custom_command(OUTPUT ${output}
    COMMAND ${GZIP} -9 -n -c ${source} > ${output}
    DEPENDS ${source}
    VERBATIM)
endfunction()
set(dist_files)
foreach(page IN LISTS man_pages)
  flyover_gzip(${CMAKE_CURRENT_SOURCE_DIR}/docs/man/${page} ${dist}/${page}.gz)
  list(APPEND dist_files ${dist}/${page}.gz)
  string(REGEX REPLACE "^.*\\." "" section ${page})
  install(FILES ${dist}/${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endforeach()

install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
if(FLYOVER_DEBIAN_LAYOUT)
  install(FILES packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
  execute_process(COMMAND date -u -R -d "${FLYOVER_RELEASE_DATE} 12:00"
    OUTPUT_VARIABLE FLYOVER_RELEASE_DATE_RFC5322 OUTPUT_STRIP_TRAILING_WHITESPACE
    COMMAND_ERROR_IS_FATAL ANY)
  configure_file(packaging/changelog.in ${dist}/changelog @ONLY)
  flyover_gzip(${dist}/changelog ${dist}/changelog.gz)
  list(APPEND dist_files ${dist}/changelog.gz)
  install(FILES ${dist}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
else()
  install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

# The menu entry, its icons and the AppStream entry that launches it belong to
# the window.
if(TARGET flyover)
  configure_file(packaging/${FLYOVER_APP_ID}.metainfo.xml.in
    ${dist}/${FLYOVER_APP_ID}.metainfo.xml @ONLY)
  install(FILES ${dist}/${FLYOVER_APP_ID}.metainfo.xml
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/metainfo)
  install(FILES packaging/${FLYOVER_APP_ID}.desktop
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications)
  foreach(size 16 32 48 64 128 256)
    set(icon ${dist}/icons/${size}x${size}/${FLYOVER_APP_ID}.png)
    add_custom_command(OUTPUT ${icon}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${dist}/icons/${size}x${size}
      COMMAND flyover-icon ${size} ${icon}
      DEPENDS flyover-icon
      VERBATIM)
    list(APPEND dist_files ${icon})
    install(FILES ${icon}
      DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
endif()
add_custom_target(flyover_dist_files ALL DEPENDS ${dist_files})

# The Debian package: ./scripts/package configures with FLYOVER_DEBIAN_LAYOUT
# and Debian's hardening flags, then runs CPack.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME flyover)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${FLYOVER_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "real-time voxel fly-over of a synthetic landscape")
# CPack puts the summary first, as the synopsis; this is the rest.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "A fly-over of a synthetic landscape, drawn by voxel ray casting in the
320 x 200, 256-colour mode of an early-1990s PC demo and carried over
exactly: every byte of every frame and every step of the flight are the
original's. An autopilot flies until the arrow keys or a game controller
take over.

The package holds the program in a window (flyover), which is also a
screensaver hack for xscreensaver (flyover --root, offered as Flyover in
its settings), and a headless capture tool (flyover-capture) that prints
a trace of every pass and records the frames as PNG files, an animated
GIF or a video.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# FFmpeg's packages, which no program links (cmake/ffmpeg_depends.cmake).
file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/cpack-project.cmake CONTENT
"set(FLYOVER_FFMPEG_LINKED \"$<TARGET_FILE:flyover_ffmpeg_linked>\")
set(FLYOVER_FFMPEG_WORK \"${CMAKE_CURRENT_BINARY_DIR}/ffmpeg-depends\")
include(\"${CMAKE_CURRENT_SOURCE_DIR}/cmake/ffmpeg_depends.cmake\")
")
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_BINARY_DIR}/cpack-project.cmake)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
