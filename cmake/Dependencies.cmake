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

find_program(REGINA_CONFIG regina-config)
find_path(REGINA_INCLUDE_DIR rexxsaa.h)
if(NOT REGINA_CONFIG OR NOT REGINA_INCLUDE_DIR)
  message(FATAL_ERROR "the REXX interpreter library was not found: install libregina3-dev (run scripts/setup)")
endif()
execute_process(COMMAND ${REGINA_CONFIG} --libs OUTPUT_VARIABLE REGINA_LIBS
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
separate_arguments(REGINA_LIBS UNIX_COMMAND "${REGINA_LIBS}")
add_library(regina INTERFACE)
target_include_directories(regina SYSTEM INTERFACE ${REGINA_INCLUDE_DIR})
target_link_libraries(regina INTERFACE ${REGINA_LIBS})
