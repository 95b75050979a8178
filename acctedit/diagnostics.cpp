#include "diagnostics.h"

#include "argv0.h"

#include <cstdarg>
#include <cstdio>

// A printf-style writer by design; the format attribute checks every call.
void log(const char* format, ...)  // NOLINT(cert-dcl50-cpp)
{
    (void)std::fprintf(stderr, "%s: ", argv0);
    std::va_list args;
    va_start(args, format);
    // The analyzer loses track of va_start when it checks this file after
    // another in the same run, and then calls args uninitialised.
    (void)std::vfprintf(stderr, format, args);  // NOLINT(clang-analyzer-valist.Uninitialized)
    va_end(args);
    (void)std::fputc('\n', stderr);
    (void)std::fflush(stderr);
}

void usage()
{
    (void)std::printf("usage: %s -add    username password\n", argv0);
    (void)std::printf("       %s -remove username password\n", argv0);
    (void)std::printf("       %s -passwd username password new_password\n", argv0);
}
