#include "diagnostics.h"

#include "argv0.h"

#include <cstdarg>
#include <cstdio>

// A printf-style writer by design; the format attribute checks every call.
void log(const char* format, ...)  // NOLINT(cert-dcl50-cpp)
{
    std::va_list args;
    va_start(args, format);
    (void)std::fprintf(stderr, "%s: ", argv0);
    (void)std::vfprintf(stderr, format, args);
    (void)std::fputc('\n', stderr);
    (void)std::fflush(stderr);
    va_end(args);
}

void usage()
{
    (void)std::printf("usage: %s -add    username password\n", argv0);
    (void)std::printf("       %s -remove username password\n", argv0);
    (void)std::printf("       %s -passwd username password new_password\n", argv0);
}
