# The stack routines' table built twice without Qt: at this build's width and as a 32-bit
# program, the width of the installer engine that loads the plug-in. scripts/setup.sh
# installs the 32-bit compiler support (g++-multilib) and, for kernels that run no 32-bit
# programs, the user-mode emulator qemu-i386 (qemu-user); the 32-bit program is static, so
# the emulator needs no 32-bit libraries.
include(CheckCXXSourceCompiles)

set(abi_widths_dir ${CMAKE_CURRENT_LIST_DIR})
set(abi_widths_sources ${abi_widths_dir}/stack-widths.cpp ${CMAKE_SOURCE_DIR}/setupface/nsis/nsis-stack.cpp)

add_executable(setupface_stack_widths ${abi_widths_sources})
target_include_directories(setupface_stack_widths PRIVATE ${CMAKE_SOURCE_DIR}/setupface)
add_test(NAME setupface_stack_widths_native COMMAND setupface_stack_widths)

set(CMAKE_REQUIRED_FLAGS -m32)
set(CMAKE_REQUIRED_LINK_OPTIONS -m32)
check_cxx_source_compiles("#include <string>\nint main() { return int(std::string(\"x\").size()) - 1; }"
                          KESTRUN_HAS_32BIT_CXX)
unset(CMAKE_REQUIRED_FLAGS)
unset(CMAKE_REQUIRED_LINK_OPTIONS)

if(KESTRUN_HAS_32BIT_CXX)
  add_executable(setupface_stack_widths_32 ${abi_widths_sources})
  target_include_directories(setupface_stack_widths_32 PRIVATE ${CMAKE_SOURCE_DIR}/setupface)
  target_compile_options(setupface_stack_widths_32 PRIVATE -m32)
  target_link_options(setupface_stack_widths_32 PRIVATE -m32 -static)
  # 126: the kernel cannot run it ("Exec format error"); the emulator can.
  add_test(NAME setupface_stack_widths_32
           COMMAND sh -c "\"$0\"; code=$?; [ $code -eq 126 ] && exec qemu-i386 \"$0\"; exit $code"
                   $<TARGET_FILE:setupface_stack_widths_32>)
  set_tests_properties(setupface_stack_widths_32 PROPERTIES PASS_REGULAR_EXPRESSION "32-bit build: passed")
else()
  # Said where it is seen: the test fails and names the missing step.
  add_test(NAME setupface_stack_widths_32
           COMMAND sh -c "echo 'this compiler cannot build 32-bit programs: run scripts/setup.sh (g++-multilib)'; exit 1")
endif()
