# A Windows program's resources: the icon, the manifest (each monitor's real
# pixels, UTF-8 through the narrow calls, the current style of dialogs) and
# the version information, compiled by the resource compiler into the
# program.
#   flyover_windows_resources(TARGET "DESCRIPTION"), in each program's folder
# The icon is flyover-icon's, run at build time (through the cross build's
# emulator), so that it is the picture every other icon of the project is.
enable_language(RC)

set(FLYOVER_WINDOWS_RESOURCES ${PROJECT_BINARY_DIR}/windows-resources)
set(FLYOVER_WINDOWS_ICON ${FLYOVER_WINDOWS_RESOURCES}/flyover.ico)
add_custom_command(OUTPUT ${FLYOVER_WINDOWS_ICON}
  COMMAND flyover-icon ${FLYOVER_WINDOWS_ICON}
  DEPENDS flyover-icon
  VERBATIM)
add_custom_target(flyover_windows_icon DEPENDS ${FLYOVER_WINDOWS_ICON})

function(flyover_windows_resources target description)
  get_target_property(name ${target} OUTPUT_NAME)
  if(NOT name)
    set(name ${target})
  endif()
  get_target_property(suffix ${target} SUFFIX)
  if(NOT suffix)
    set(suffix ${CMAKE_EXECUTABLE_SUFFIX})
  endif()
  set(FLYOVER_RC_NAME ${name})
  set(FLYOVER_RC_TARGET ${target})
  set(FLYOVER_RC_FILE ${name}${suffix})
  set(FLYOVER_RC_DESCRIPTION "${description}")
  set(FLYOVER_RC_COPYRIGHT "Copyright (c) 2026 the flyover developers, MIT licence")
  set(FLYOVER_RC_VERSION_DOTS ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0)
  set(FLYOVER_RC_VERSION_COMMAS ${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0)
  set(FLYOVER_RC_ICON ${FLYOVER_WINDOWS_ICON})
  set(FLYOVER_RC_MANIFEST ${FLYOVER_WINDOWS_RESOURCES}/${target}.manifest)
  set(dir ${PROJECT_SOURCE_DIR}/cmake/windows)
  configure_file(${dir}/flyover.manifest.in ${FLYOVER_RC_MANIFEST} @ONLY)
  set(rc ${FLYOVER_WINDOWS_RESOURCES}/${target}.rc)
  configure_file(${dir}/program.rc.in ${rc} @ONLY)
  # The compiler reads the icon and the manifest by name; neither is a
  # source the build would otherwise know it depends on.
  set_source_files_properties(${rc} PROPERTIES
    OBJECT_DEPENDS "${FLYOVER_WINDOWS_ICON};${FLYOVER_RC_MANIFEST}")
  target_sources(${target} PRIVATE ${rc})
  add_dependencies(${target} flyover_windows_icon)
endfunction()
