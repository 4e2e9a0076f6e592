# How the project declares its own targets, so that each gets the include
# root and the warnings without a list to keep by hand. Code from elsewhere
# that a build brings in keeps its own flags, and since the warnings are
# linked privately nothing that links ours inherits them.
#   flyover_library(NAME [INTERFACE] SOURCES... [LINKS libs...] [PRIVATE_LINKS libs...])
#   flyover_executable(NAME SOURCES... [LINKS libs...]): a program of the project
function(flyover_library name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "LINKS;PRIVATE_LINKS")
  add_library(${name} STATIC ${arg_UNPARSED_ARGUMENTS})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${arg_LINKS} PRIVATE ${arg_PRIVATE_LINKS} flyover_warnings)
endfunction()

function(flyover_executable name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "LINKS")
  add_executable(${name} ${arg_UNPARSED_ARGUMENTS})
  # The programs sit at the top of the build tree, where the README runs them.
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${arg_LINKS} flyover_warnings)
endfunction()
