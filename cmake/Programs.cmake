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
  # not, and its driver always names the C++ runtime. Not under the sanitizers, as Debian's GCC
  # does not either: their runtime defines crypt to watch it, so that libcrypt would be left out
  # and the runtime's crypt would call a null pointer.
  if(NOT ACCTKIT_SANITIZE)
    target_link_options(${name} PRIVATE LINKER:--as-needed)
  endif()
  install(TARGETS ${name} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  acctkit_needs_no_cxx_runtime(${name})
endfunction()

# acctkit_isa_sources(TARGET FEATURE SOURCE...): adds to TARGET the sources of the vector loops for
# FEATURE, a cpu_feature of common/cpu_features.h, each built with the instructions that feature
# promises and no others, so that no code of them can run before the CPU has been asked; FEATURE
# none is the x86-64 baseline, SSE2, which every such CPU runs. The one way the kit builds code
# for the vector instructions; only on x86-64, where those features exist: elsewhere the sources
# are left out, and so are their entries in the tables.
function(acctkit_isa_sources target feature)
  if(NOT CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64)$" OR NOT CMAKE_SIZEOF_VOID_P EQUAL 8)
    return()
  endif()
  if(feature STREQUAL "none")
    set(flags "")
  elseif(feature STREQUAL "avx2")
    set(flags -mavx2 -mbmi -mbmi2)
  elseif(feature STREQUAL "avx512_vbmi2")
    set(flags -mavx512f -mavx512bw -mavx512vbmi2 -mpopcnt)
  else()
    message(FATAL_ERROR "acctkit_isa_sources: no cpu_feature ${feature}")
  endif()
  target_sources(${target} PRIVATE ${ARGN})
  set_source_files_properties(${ARGN} PROPERTIES COMPILE_OPTIONS "${flags}")
endfunction()
