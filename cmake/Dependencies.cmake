# Every library the kit links comes from a Debian package; a missing one stops
# the configuration with the name of the package to install.
find_package(PkgConfig)
if(NOT PKG_CONFIG_FOUND)
  message(FATAL_ERROR "pkg-config not found: install pkg-config (run scripts/setup)")
endif()

pkg_check_modules(CRYPT IMPORTED_TARGET libcrypt)
if(NOT CRYPT_FOUND)
  message(FATAL_ERROR "libcrypt not found: install libcrypt-dev (run scripts/setup)")
endif()

# The REXX interpreter library is found as any plain library is: its header and
# its shared object, in the compiler's own search paths. Its package ships no
# pkg-config file, and its config script needs tools of another package.
find_path(REGINA_INCLUDE_DIR rexxsaa.h)
find_library(REGINA_LIBRARY regina)
if(NOT REGINA_INCLUDE_DIR OR NOT REGINA_LIBRARY)
  message(FATAL_ERROR "the REXX interpreter library was not found: install libregina3-dev (run scripts/setup)")
endif()
add_library(regina INTERFACE)
target_include_directories(regina SYSTEM INTERFACE ${REGINA_INCLUDE_DIR})
target_link_libraries(regina INTERFACE ${REGINA_LIBRARY})
