# Builds the kit for another architecture with Debian's cross compiler for it, against a root of
# that architecture's Debian packages (scripts/checks cross ARCH makes one):
#   cmake --toolchain cmake/cross-toolchain.cmake -DACCTKIT_CROSS_TRIPLET=aarch64-linux-gnu
#         -DACCTKIT_CROSS_ROOT=/path/to/root ...
# Nothing built is run on the build machine: the tests are listed when they run, in that root.
if(NOT ACCTKIT_CROSS_TRIPLET OR NOT ACCTKIT_CROSS_ROOT)
  message(FATAL_ERROR "cross build: set ACCTKIT_CROSS_TRIPLET and ACCTKIT_CROSS_ROOT")
endif()
# The test compilations of the configuration see them too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ACCTKIT_CROSS_TRIPLET ACCTKIT_CROSS_ROOT)
string(REGEX MATCH "^[^-]+" processor "${ACCTKIT_CROSS_TRIPLET}")

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${processor})
set(CMAKE_CXX_COMPILER ${ACCTKIT_CROSS_TRIPLET}-g++)
set(CMAKE_SYSROOT ${ACCTKIT_CROSS_ROOT})
# Headers and libraries from the root alone; programs (pkg-config, gzip) from the build machine.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)

# The root's pkg-config files, with their paths taken inside the root.
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-multiarch OUTPUT_VARIABLE multiarch
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
set(ENV{PKG_CONFIG_SYSROOT_DIR} ${ACCTKIT_CROSS_ROOT})
set(ENV{PKG_CONFIG_LIBDIR}
    "${ACCTKIT_CROSS_ROOT}/usr/lib/${multiarch}/pkgconfig:${ACCTKIT_CROSS_ROOT}/usr/share/pkgconfig")
