#include "rexx_start.h"

#include "argv0.h"
#include "interpreter_signals.h"
#include "sys_get_ppid.h"
#include "whole_number.h"

#include <rexxsaa.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The environment the interpreter's own front end gives host commands: they
// run through the shell, and rc is their exit status.
constexpr char system_environment[] = "SYSTEM";

// Reports a failure with perror, errno kept: writing the message may change
// it.
void report(const char* what)
{
    const int kept = errno;
    std::perror(what);
    errno = kept;
}

// Returns true when the name has a slash and names a directory, which the
// interpreter would run as an empty script. A name without a slash is looked
// up along PATH by the interpreter, and a name that cannot be examined is
// left to it to report.
[[nodiscard]] bool names_a_directory(const char* name)
{
    if (std::strchr(name, '/') == nullptr)
        return false;
    const int kept = errno;
    struct stat st = {};
    const bool directory = stat(name, &st) == 0 && S_ISDIR(st.st_mode);
    errno = kept;
    return directory;
}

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

// Returns true when SysGetPPid and the runner's system exits are available
// to the interpreter. Registrations last as long as the process, so ones made by an
// earlier run count.
[[nodiscard]] bool register_handlers()
{
    const APIRET function = RexxRegisterFunctionExe("SysGetPPid", SysGetPPid);
    return (function == RXFUNC_OK || function == RXFUNC_DEFINED) && register_system_exits();
}

// Returns the call type for a script with the given number of arguments. A
// command takes at most one argument string; a subroutine takes each one
// separately, so two or more go that way.
[[nodiscard]] LONG call_type(int arguments)
{
    return arguments <= 1 ? RXCOMMAND : RXSUBROUTINE;
}

// Returns the script's return code: rc as the interpreter gives it, or, when
// the script's result is a whole number, that number, clamped to 16 bits.
// The interpreter keeps only the low 16 bits of a whole number and reads
// other forms (an exponent, a blank after the sign) only in part, so that
// 65536 would pass for 0 and 1E2 for 1.
[[nodiscard]] SHORT return_code_of(SHORT rc, const RXSTRING& result)
{
    if (result.strptr == nullptr)
        return rc;
    const std::optional<long long> value = whole_number({result.strptr, result.strlength});
    if (!value)
        return rc;
    return static_cast<SHORT>(std::clamp<long long>(*value, SHRT_MIN, SHRT_MAX));
}

// Tells the user, before the line of the abnormal end, that the script could
// not be found or read, which the interpreter reports only as REXX error 3.
void report_missing_script(const char* name)
{
    log("%s: error 3: not found or cannot be read (a name without a slash is looked up in the "
        "current directory, then along PATH; by root along PATH only)",
        name);
}

// The most arguments the interpreter passes to a script; it refuses a call
// with more without saying why.
constexpr int max_script_arguments = 32;

// The result of RexxStart for a script it cannot find or read: REXX error 3.
constexpr LONG script_not_found = -3;

}  // namespace

bool rexx_start(int count, char* const vector[], int& status)
{
    if (count <= 0) {
        errno = ENOEXEC;
        report("rexx_start");
        return false;
    }
    const char* script = vector[0];
    if (names_a_directory(script)) {
        errno = EISDIR;
        report(script);
        return false;
    }
    if (count - 1 > max_script_arguments) {
        log("%s: at most %d arguments can be passed to a script", script, max_script_arguments);
        errno = E2BIG;
        return false;
    }
    RXSTRING* arguments = describe_arguments(count, vector);
    if (arguments == nullptr && count > 1) {
        report(script);
        return false;
    }
    // Saved before the registrations: the interpreter installs its handlers
    // on the first call it gets, whichever that is.
    if (!save_dispositions()) {
        std::free(arguments);
        return false;
    }
    if (!register_handlers()) {
        std::free(arguments);
        const bool restored = restore_dispositions();
        const int restore_errno = errno;
        errno = ENOEXEC;
        report(script);
        if (!restored) {
            errno = restore_errno;
            report("sigaction");
        }
        return false;
    }

    SHORT rc = 0;
    RXSTRING result{0, nullptr};
    const auto started =
        static_cast<LONG>(RexxStart(count - 1, arguments, script, nullptr, system_environment,
                                    call_type(count - 1), script_exits(), &rc, &result));
    // The termination exit has not run when the script never started or
    // stopped at an error.
    (void)std::fflush(stdout);
    bool restored = restore_dispositions();
    int restore_errno = errno;
    std::free(arguments);
    const SHORT code = return_code_of(rc, result);
    if (result.strptr != nullptr)
        RexxFreeMemory(result.strptr);
    // A signal the interpreter took but never acted on is raised again,
    // now that it has the disposition it had before the run: the runner's
    // handler ends the run, an inherited one acts as it would have.
    const bool ended_normally = started >= 0 && code != 255;
    if (restored && ended_normally) {
        const int pending = signal_left_pending();
        // Put back again, whatever the probe of the interpreter changed.
        restored = restore_dispositions();
        restore_errno = errno;
        if (restored && pending != 0)
            (void)std::raise(pending);
    }

    if (!restored) {
        errno = restore_errno;
        report("sigaction");
        return false;
    }
    if (started > 0) {
        errno = ENOEXEC;
        report(script);
        return false;
    }
    if (started == script_not_found)
        report_missing_script(script);
    status = started < 0 || code == 255 ? abnormal_end : code * 256;
    return true;
}
