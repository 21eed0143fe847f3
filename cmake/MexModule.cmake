# add_mex_module(<name> SOURCES <files...> EXPORTS <symbols...> [LIBRARIES <libs...>])
#
# Builds <name>.mex (the name GNU Octave loads) and a copy <name>.mexa64 (the
# MATLAB Linux name) in ${MEX_OUTPUT_DIRECTORY}; installs both into
# ${FACEREEL_INSTALL_OCTAVE_DIR}. The module exports exactly the listed symbols, under the ELF version node MEX; the host operations stay
# undefined and are resolved from the loading process.
function(add_mex_module name)
  cmake_parse_arguments(ARG "" "" "SOURCES;EXPORTS;LIBRARIES" ${ARGN})
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${name}.map)
  list(JOIN ARG_EXPORTS "; " exported)
  # Written only when the text changes: a fresh time stamp at every configure
  # would relink the module (LINK_DEPENDS) on every scripts/build.
  file(CONFIGURE OUTPUT ${script} CONTENT "MEX { global: ${exported}; local: *; };\n" @ONLY)
  add_library(${name}_mex MODULE ${ARG_SOURCES})
  target_link_libraries(${name}_mex PRIVATE mexhost_api ${ARG_LIBRARIES})
  set_target_properties(${name}_mex PROPERTIES
    PREFIX "" OUTPUT_NAME ${name} SUFFIX ".mex"
    LIBRARY_OUTPUT_DIRECTORY ${MEX_OUTPUT_DIRECTORY}
    CXX_VISIBILITY_PRESET hidden
    LINK_DEPENDS ${script})
  target_link_options(${name}_mex PRIVATE "-Wl,--version-script=${script}")
  add_custom_command(TARGET ${name}_mex POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:${name}_mex>
            ${MEX_OUTPUT_DIRECTORY}/${name}.mexa64)
  install(TARGETS ${name}_mex LIBRARY DESTINATION ${FACEREEL_INSTALL_OCTAVE_DIR})
  install(FILES ${MEX_OUTPUT_DIRECTORY}/${name}.mexa64 DESTINATION ${FACEREEL_INSTALL_OCTAVE_DIR})
  set_property(GLOBAL APPEND PROPERTY MEX_MODULES ${name})
  set_property(GLOBAL APPEND PROPERTY MEX_EXPORTS_${name} ${ARG_EXPORTS})
endfunction()

# add_octave_test(<test name> <script.m>)
#
# Runs an Octave script with the built modules on the load path. The script
# fails the test by raising an error or by not printing "OCTAVE TEST PASSED"
# last; the expect_*.m files in tests/octave hold the shared checks (exact
# results, printed text and error messages).
function(add_octave_test test script)
  add_test(NAME ${test}
    COMMAND ${CMAKE_SOURCE_DIR}/tests/octave/run-octave-test
            ${OCTAVE_CLI} ${MEX_OUTPUT_DIRECTORY} ${CMAKE_SOURCE_DIR}/tests/octave
            ${script})
  set_tests_properties(${test} PROPERTIES LABELS octave TIMEOUT 600)
endfunction()
