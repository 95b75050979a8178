// The program name in messages, and the one writer of "PROG: text" lines.

#include "argv0.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string_view>

const char* argv0 = "";

const char* program_name(const char* path)
{
    for (const char separator : std::string_view("\\/:")) {
        if (const char* last = std::strrchr(path, separator))
            return last + 1;
    }
    return path;
}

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
