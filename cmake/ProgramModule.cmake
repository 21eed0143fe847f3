# add_program_module(<program> SOURCES <files...> ENTRY <symbol> LIBRARIES <libs...>)
#
# Builds <program>-run.so, the part of <program> that its light main loads
# when a run needs it (loader/program_module.h), into the module folder of the
# build tree and installs it into the same folder under the prefix, so the
# path from the program to its module is the same in both. The module exports
# only its entry; the program is built after it.
set(FACEREEL_MODULE_DIR ${CMAKE_INSTALL_LIBDIR}/facereel-tools)
file(RELATIVE_PATH FACEREEL_MODULE_DIR_FROM_BIN /${CMAKE_INSTALL_BINDIR} /${FACEREEL_MODULE_DIR})
if(NOT CMAKE_RUNTIME_OUTPUT_DIRECTORY STREQUAL "${CMAKE_BINARY_DIR}/${CMAKE_INSTALL_BINDIR}")
  message(FATAL_ERROR "programs must be built into ${CMAKE_BINARY_DIR}/${CMAKE_INSTALL_BINDIR} "
                      "to find their modules as they do when installed")
endif()

function(add_program_module program)
  cmake_parse_arguments(ARG "" "ENTRY" "SOURCES;LIBRARIES" ${ARGN})
  set(name ${program}-run)
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${name}.map)
  # Written only when the text changes, as add_mex_module does: a fresh time
  # stamp at every configure would relink the module (LINK_DEPENDS) on every
  # scripts/build.
  file(CONFIGURE OUTPUT ${script} CONTENT "{ global: ${ARG_ENTRY}; local: *; };\n" @ONLY)
  add_library(${name} MODULE ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES})
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/${FACEREEL_MODULE_DIR}
    LINK_DEPENDS ${script})
  target_link_options(${name} PRIVATE "-Wl,--version-script=${script}")
  add_dependencies(${program} ${name})
  install(TARGETS ${name} LIBRARY DESTINATION ${FACEREEL_MODULE_DIR})
endfunction()
