# kestrun_add_test(<name> SOURCES <files...> [LIBS <targets...>] [LABELS <labels...>] [TIMEOUT <s>])
#
# One QtTest executable registered with CTest. Every test runs headless, with HOME and
# the XDG directories pointed into the build tree so that nothing touches the real home
# directory; tests that need a private tree use TestEnv from tests/support.
function(kestrun_add_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  set_target_properties(${name} PROPERTIES
    AUTOMOC ON AUTORCC ON
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${name} PRIVATE Qt5::Test test_support ${T_LIBS})
  add_test(NAME ${name} COMMAND ${name})
  set(home ${CMAKE_BINARY_DIR}/test-home/${name})
  file(MAKE_DIRECTORY ${home})
  # Budgets hold on a loaded two-core machine, where a test runs up to ten times slower
  # than alone: a budget ends a stuck test, never a slow one. QtTest's own limit for one
  # test function (5 minutes unless told) is the whole test's budget too.
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 600)
  endif()
  set_tests_properties(${name} PROPERTIES
    TIMEOUT ${T_TIMEOUT}
    LABELS "${T_LABELS}"
    ENVIRONMENT "QTEST_FUNCTION_TIMEOUT=${T_TIMEOUT}000;QT_QPA_PLATFORM=offscreen;QT_QUICK_BACKEND=software;HOME=${home};XDG_DATA_HOME=${home}/data;XDG_CONFIG_HOME=${home}/config;XDG_CACHE_HOME=${home}/cache;KESTRUN_SYSROOT=${home}/sysroot;KESTRUN_BIN_DIR=${CMAKE_BINARY_DIR}/bin;KESTRUN_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
endfunction()
