# Run by CPack (CPACK_PROJECT_CONFIG_FILE, through the file install.cmake
# generates, which sets FLYOVER_FFMPEG_LINKED and FLYOVER_FFMPEG_WORK).
# flyover-capture opens FFmpeg's libraries itself, only for a video, so
# dpkg-shlibdeps no longer finds them among the programs' libraries; it reads
# them instead from the module that links the writer's functions, and the
# versions it gives are those the programs' own link gave.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
# dpkg-shlibdeps wants a source package's control file, and an empty one does.
file(MAKE_DIRECTORY "${FLYOVER_FFMPEG_WORK}/debian")
file(TOUCH "${FLYOVER_FFMPEG_WORK}/debian/control")
execute_process(COMMAND dpkg-shlibdeps -O "-e${FLYOVER_FFMPEG_LINKED}"
  WORKING_DIRECTORY "${FLYOVER_FFMPEG_WORK}"
  OUTPUT_VARIABLE found ERROR_VARIABLE why RESULT_VARIABLE status
  OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT status EQUAL 0 OR NOT found MATCHES "^shlibs:Depends=.")
  message(FATAL_ERROR "dpkg-shlibdeps cannot give the packages of FFmpeg's libraries: ${why}")
endif()
string(REGEX REPLACE "^shlibs:Depends=" "" found "${found}")
list(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS "${found}")
