// SysGetPPid, the REXX function the runner offers to scripts.

#include "sys_get_ppid.h"

#include <unistd.h>

#include <charconv>
#include <cstring>
#include <limits>

ULONG APIENTRY SysGetPPid(PCSZ /*name*/, ULONG argc, PRXSTRING /*argv*/, PCSZ /*queue*/,
                          PRXSTRING result)
{
    if (argc != 0 || result == nullptr)
        return incorrect_call;
    // With a 32-bit pid_t, 9 + 2 places hold ten digits and a sign.
    char digits[std::numeric_limits<pid_t>::digits10 + 2];
    const auto converted = std::to_chars(digits, digits + sizeof digits, getppid());
    const auto length = static_cast<ULONG>(converted.ptr - digits);
    if (result->strptr == nullptr || result->strlength < length) {
        auto* storage = static_cast<char*>(RexxAllocateMemory(length));
        if (storage == nullptr)
            return incorrect_call;
        result->strptr = storage;
    }
    std::memcpy(result->strptr, digits, length);
    result->strlength = length;
    return 0;
}
