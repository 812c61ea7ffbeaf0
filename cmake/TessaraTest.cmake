# tessara_add_test(NAME name SOURCES ... LIBS ... [LOCK] [TIMEOUT s] [NATIVE_TOO])
# One GoogleTest program is one ctest test. On Windows builds it runs under
# Wine through CMAKE_CROSSCOMPILING_EMULATOR. LOCK serialises tests that touch
# machine-wide places (Common Templates folder, Windows folder, fixed HKLM keys,
# fixed program folders) so that parallel ctest runs cannot disturb each other.
function(tessara_add_test)
  cmake_parse_arguments(T "LOCK" "NAME;TIMEOUT" "SOURCES;LIBS;PARTS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} gmock gtest_main tessara_warnings)
  set(tests ${T_NAME})
  set(named "")
  foreach(part ${T_PARTS})
    string(REGEX MATCH "^([^=]+)=(.+)$" matched "${part}")
    if(NOT matched)
      message(FATAL_ERROR "tessara_add_test(${T_NAME}): PARTS takes part=filter, not \"${part}\"")
    endif()
    add_test(NAME ${T_NAME}_${CMAKE_MATCH_1} COMMAND ${T_NAME} --gtest_filter=${CMAKE_MATCH_2})
    list(APPEND tests ${T_NAME}_${CMAKE_MATCH_1})
    string(APPEND named ":${CMAKE_MATCH_2}")
  endforeach()
  if(named)
    string(SUBSTRING "${named}" 1 -1 named)
    add_test(NAME ${T_NAME} COMMAND ${T_NAME} --gtest_filter=-${named})
  else()
    add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${tests} PROPERTIES TIMEOUT ${T_TIMEOUT})
  if(T_LOCK)
    set_tests_properties(${tests} PROPERTIES RESOURCE_LOCK machine)
  endif()
  # Once per directory, when all of its tests and their properties are set.
  get_property(deferred DIRECTORY PROPERTY TESSARA_RESULTS_DEFERRED)
  if(NOT deferred)
    set_property(DIRECTORY PROPERTY TESSARA_RESULTS_DEFERRED TRUE)
    cmake_language(DEFER CALL tessara_record_test_results)
  endif()
endfunction()

# Every test of the current directory leaves its GoogleTest results where
# the suite's skip report reads them (ctest counts a skipped test as
# passed): one file per ctest test, as parts of one program run apart.
# Appended at the directory's end, so no environment set there replaces it.
function(tessara_record_test_results)
  get_property(tests DIRECTORY PROPERTY TESTS)
  foreach(test ${tests})
    set(results "${CMAKE_BINARY_DIR}/test-results/${test}.xml")
    if(WIN32)
      set(results "Z:${results}")  # as the program sees this machine's files under Wine
    endif()
    set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT "GTEST_OUTPUT=xml:${results}")
  endforeach()
endfunction()

# The Windows form of a path of this machine as Wine shows it (drive Z:),
# with doubled backslashes, for use in a wide string literal.
function(tessara_wine_path out unix_path)
  string(REPLACE "/" "\\\\" p "${unix_path}")
  set(${out} "Z:${p}" PARENT_SCOPE)
endfunction()
