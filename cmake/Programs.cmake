include_guard(GLOBAL)

# acctkit_needs_no_cxx_runtime(TARGET): a test that the program TARGET does not load the C++
# runtime library. Loading it costs a short run a good part of its time; a program stays out of it
# by using nothing of the standard library that can throw, built as acctkit_program builds it.
# Sanitized builds link their own runtimes, so the test is left out there.
function(acctkit_needs_no_cxx_runtime target)
  if(ACCTKIT_TESTS AND NOT ACCTKIT_SANITIZE)
    add_test(NAME ${target}_needs_no_cxx_runtime
             COMMAND sh -c "needed=$(readelf -d \"$1\") || exit 2; ! echo \"$needed\" | grep -q 'NEEDED.*libstdc++'"
                     sh $<TARGET_FILE:${target}>)
  endif()
endfunction()

# acctkit_program_code(TARGET): TARGET's code goes into the programs, which load no C++ runtime.
# It is compiled without exceptions, which the kit does not use: only then does no function refer
# to the runtime's unwinding routine (Clang keeps that reference on functions whose unwinding it
# has optimised away).
function(acctkit_program_code target)
  target_compile_options(${target} PRIVATE -fno-exceptions)
endfunction()

# acctkit_program(NAME SOURCE...): the program NAME, a thin main.cpp on top of the library
# NAME_lib of the given sources, which its tests and fuzz targets link too; installed, and guarded
# against loading the C++ runtime.
function(acctkit_program name)
  add_library(${name}_lib STATIC ${ARGN})
  target_include_directories(${name}_lib PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name}_lib PUBLIC common)
  add_executable(${name} main.cpp)
  target_link_libraries(${name} PRIVATE ${name}_lib)
  acctkit_program_code(${name}_lib)
  acctkit_program_code(${name})
  # The program records only the libraries it uses: Debian's GCC links so by default, Clang does
  # not, and its driver always names the C++ runtime.
  target_link_options(${name} PRIVATE LINKER:--as-needed)
  install(TARGETS ${name} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  acctkit_needs_no_cxx_runtime(${name})
endfunction()
