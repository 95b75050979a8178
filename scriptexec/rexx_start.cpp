#include "rexx_start.h"

#include "signal_handler.h"
#include "sys_get_ppid.h"

#include <rexxsaa.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

namespace {

// Returns a zero-filled array of count - 1 descriptors pointing at the
// strings vector[1] onwards, nothing copied; an array for no arguments may
// be null. Returns null with errno set to ENOMEM when allocation fails.
[[nodiscard]] RXSTRING* describe_arguments(int count, char* const vector[])
{
    const auto arguments = static_cast<size_t>(count - 1);
    auto* descriptors = static_cast<RXSTRING*>(std::calloc(arguments, sizeof(RXSTRING)));
    if (descriptors == nullptr && arguments > 0) {
        errno = ENOMEM;
        return nullptr;
    }
    for (size_t i = 0; i < arguments; ++i) {
        descriptors[i].strptr = vector[i + 1];
        descriptors[i].strlength = std::strlen(vector[i + 1]);
    }
    return descriptors;
}

// Returns true when SysGetPPid is available to scripts. The registration
// lasts as long as the process, so one made by an earlier run counts.
[[nodiscard]] bool register_functions()
{
    const APIRET registered = RexxRegisterFunctionExe("SysGetPPid", SysGetPPid);
    return registered == RXFUNC_OK || registered == RXFUNC_DEFINED;
}

// Returns the call type for a script with the given number of arguments. A
// command takes at most one argument string; a subroutine takes each one
// separately, so two or more go that way.
[[nodiscard]] LONG call_type(int arguments)
{
    return arguments <= 1 ? RXCOMMAND : RXSUBROUTINE;
}

// Returns the number that text spells in decimal digits, with an optional
// sign and blanks around it, saturated to the range of long long; nothing for
// any other text.
[[nodiscard]] std::optional<long long> whole_number(std::string_view text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return std::nullopt;
    // Trimmed in place: substr could throw, which alone would make the program
    // load the C++ runtime library, a third of a trivial run's time.
    text.remove_suffix(text.size() - 1 - text.find_last_not_of(" \t"));
    text.remove_prefix(first);
    if (text.size() > 1 && text[0] == '+' && text[1] != '-')
        text.remove_prefix(1);
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (end != text.data() + text.size())
        return std::nullopt;
    if (error == std::errc::result_out_of_range)
        return text[0] == '-' ? LLONG_MIN : LLONG_MAX;
    return value;
}

// Returns the script's return code: rc as the interpreter gives it, or, when
// the script's result is a whole number beyond 16 bits, the nearest end of
// that range. The interpreter keeps only the low 16 bits, so that 65536
// would otherwise pass for 0, a success.
[[nodiscard]] SHORT return_code_of(SHORT rc, const RXSTRING& result)
{
    if (result.strptr == nullptr)
        return rc;
    const std::optional<long long> value = whole_number({result.strptr, result.strlength});
    if (!value)
        return rc;
    return static_cast<SHORT>(std::clamp<long long>(*value, SHRT_MIN, SHRT_MAX));
}

}  // namespace

int rexx_start(int count, char* const vector[], int* status)
{
    if (count <= 0) {
        errno = ENOEXEC;
        return -1;
    }
    RXSTRING* arguments = describe_arguments(count, vector);
    if (arguments == nullptr && count > 1)
        return -1;
    if (!register_functions()) {
        std::free(arguments);
        errno = ENOEXEC;
        return -1;
    }

    SHORT rc = 0;
    RXSTRING result{0, nullptr};
    const auto started =
        static_cast<LONG>(RexxStart(count - 1, arguments, vector[0], nullptr, nullptr,
                                    call_type(count - 1), nullptr, &rc, &result));
    // The interpreter leaves handlers of its own in place, which would swallow
    // the SIGINT by which an abnormal end is reported, and any interruption
    // from now on.
    const bool installed = install_signal_handlers();
    std::free(arguments);
    const SHORT code = return_code_of(rc, result);
    if (result.strptr != nullptr)
        RexxFreeMemory(result.strptr);

    if (!installed)
        return -1;
    if (started > 0) {
        errno = ENOEXEC;
        return -1;
    }
    *status = started < 0 || code == 255 ? abnormal_end : code * 256;
    return 0;
}
