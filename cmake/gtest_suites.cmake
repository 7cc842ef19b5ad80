# One ctest entry per GoogleTest suite instead of one per case. The
# sanitizer builds pay about half a second to start a large test program
# (registering its instrumented globals, the leak check at exit), so a
# process per case spent most of the suite's time starting and stopping.
#   zevo_gtest_suites(target [TEST_PREFIX prefix] [PROPERTIES name value ...])
# A suite whose every case skips itself is reported skipped; a filter that
# selects nothing fails.
set(ZEVO_GTEST_SUITES_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/gtest_suites_list.cmake)

function(zevo_gtest_suites target)
  cmake_parse_arguments(arg "" "TEST_PREFIX" "PROPERTIES" ${ARGN})
  set(ctest_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
  set(props "")
  if(arg_PROPERTIES)
    string(REPLACE ";" "\\;" props "${arg_PROPERTIES}")
  endif()
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND}
      -D "TEST_EXECUTABLE=$<TARGET_FILE:${target}>"
      -D "TEST_PREFIX=${arg_TEST_PREFIX}"
      -D "TEST_PROPERTIES=${props}"
      -D "CTEST_FILE=${ctest_file}"
      -P ${ZEVO_GTEST_SUITES_SCRIPT}
    BYPRODUCTS ${ctest_file}
    VERBATIM)
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${ctest_file})
endfunction()
