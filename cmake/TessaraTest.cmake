# tessara_add_test(NAME name SOURCES ... LIBS ... [LOCK] [TIMEOUT s] [NATIVE_TOO])
# One GoogleTest program is one ctest test. On Windows builds it runs under
# Wine through CMAKE_CROSSCOMPILING_EMULATOR. LOCK serialises tests that touch
# machine-wide places (Common Templates folder, Windows folder, fixed HKLM keys,
# fixed program folders) so that parallel ctest runs cannot disturb each other.
function(tessara_add_test)
  cmake_parse_arguments(T "LOCK" "NAME;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} gmock gtest_main tessara_warnings)
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${T_NAME} PROPERTIES TIMEOUT ${T_TIMEOUT})
  if(T_LOCK)
    set_tests_properties(${T_NAME} PROPERTIES RESOURCE_LOCK machine)
  endif()
  # Each program leaves its results where the suite's skip report reads
  # them (ctest counts a skipped test as passed). Other environment of a
  # test is appended to this, never set over it.
  set(results "${CMAKE_BINARY_DIR}/test-results/${T_NAME}.xml")
  if(WIN32)
    set(results "Z:${results}")  # as the program sees this machine's files under Wine
  endif()
  set_property(TEST ${T_NAME} APPEND PROPERTY ENVIRONMENT "GTEST_OUTPUT=xml:${results}")
endfunction()

# The Windows form of a path of this machine as Wine shows it (drive Z:),
# with doubled backslashes, for use in a wide string literal.
function(tessara_wine_path out unix_path)
  string(REPLACE "/" "\\\\" p "${unix_path}")
  set(${out} "Z:${p}" PARENT_SCOPE)
endfunction()
