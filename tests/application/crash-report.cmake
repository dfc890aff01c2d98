# Crash reporting: the test, and the small crashing program it starts (linked with its
# symbols exported, so that backtraces name its functions).
add_executable(crash-child crash-child.cpp)
set_target_properties(crash-child PROPERTIES ENABLE_EXPORTS ON)
target_link_libraries(crash-child PRIVATE kestrun_core)
kestrun_add_test(test-crash-report SOURCES test-crash-report.cpp LIBS kestrun_core)
add_dependencies(test-crash-report crash-child kestrun netsh)
