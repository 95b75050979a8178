// rexx_start: one script through the interpreter, from the checks of its
// command line to its RunStatus.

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

// Reports error as the reason what failed, as perror words it.
void report_error(const char* what, int error)
{
    errno = error;
    std::perror(what);
}

// Returns true when the name has a slash and names a directory, which the
// interpreter would run as an empty script. A name without a slash is looked
// up along PATH by the interpreter, and a name that cannot be examined is
// left to it to report.
[[nodiscard]] bool names_a_directory(const char* name)
{
    if (std::strchr(name, '/') == nullptr)
        return false;
    struct stat st = {};
    return stat(name, &st) == 0 && S_ISDIR(st.st_mode);
}

// Returns a zero-filled array of count - 1 descriptors pointing at the
// strings vector[1] onwards, nothing copied, to be freed; never empty, so
// that null means only a failure, reported as "SCRIPT: Cannot allocate
// memory".
[[nodiscard]] RXSTRING* describe_arguments(int count, char* const vector[])
{
    const auto arguments = static_cast<size_t>(count - 1);
    auto* descriptors =
        static_cast<RXSTRING*>(std::calloc(std::max<size_t>(arguments, 1), sizeof(RXSTRING)));
    if (descriptors == nullptr) {
        report_error(vector[0], ENOMEM);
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

// Returns true when vector names a script that the interpreter may be asked
// to run; otherwise reports why not: no script at all, a directory, or more
// arguments than the interpreter takes.
[[nodiscard]] bool script_runnable(int count, char* const vector[])
{
    if (count <= 0) {
        report_error("rexx_start", ENOEXEC);
        return false;
    }
    const char* script = vector[0];
    if (names_a_directory(script)) {
        report_error(script, EISDIR);
        return false;
    }
    if (count - 1 > max_script_arguments) {
        log("%s: at most %d arguments can be passed to a script", script, max_script_arguments);
        return false;
    }
    return true;
}

// Returns true with the dispositions saved and the runner's function and
// exits registered. On failure, reported ("script: Exec format error" for a
// refused registration), the dispositions are as they were.
[[nodiscard]] bool prepare_interpreter(const char* script)
{
    // Saved before the registrations: the interpreter installs its handlers
    // on the first call it gets, whichever that is.
    if (!save_dispositions())
        return false;
    if (register_handlers())
        return true;
    const bool restored = restore_dispositions();
    const int restore_error = errno;
    report_error(script, ENOEXEC);
    if (!restored)
        report_error("sigaction", restore_error);
    return false;
}

// How one script's run through the interpreter ended: the result of
// RexxStart (negative: a REXX error; positive: a refusal to start) and the
// script's return code.
struct Ended {
    LONG started;
    SHORT code;
};

// Returns true when the script ended as a script may, not at an error nor
// with the return code 255.
[[nodiscard]] bool ended_normally(const Ended& ended)
{
    return ended.started >= 0 && ended.code != 255;
}

// Runs the script vector[0] with its arguments and returns how it ended,
// standard output flushed and the script's result released. The
// dispositions are then as the interpreter left them.
[[nodiscard]] Ended run_script(int count, char* const vector[], RXSTRING* arguments)
{
    SHORT rc = 0;
    RXSTRING result{0, nullptr};
    const auto started =
        static_cast<LONG>(RexxStart(count - 1, arguments, vector[0], nullptr, system_environment,
                                    call_type(count - 1), script_exits(), &rc, &result));
    // The termination exit has not run when the script never started or
    // stopped at an error.
    (void)std::fflush(stdout);
    const SHORT code = return_code_of(rc, result);
    if (result.strptr != nullptr)
        RexxFreeMemory(result.strptr);
    return {started, code};
}

// Puts back the dispositions that the run started with and, after a normal
// end, raises again a signal the interpreter took but never acted on: the
// runner's handler ends the run, an inherited disposition acts as it would
// have. Returns false, having reported "sigaction: REASON", when the system
// refuses to put one back.
[[nodiscard]] bool take_dispositions_back(const Ended& ended)
{
    bool restored = restore_dispositions();
    if (restored && ended_normally(ended)) {
        const int pending = signal_left_pending();
        // Put back again, whatever the probe of the interpreter changed.
        restored = restore_dispositions();
        if (restored && pending != 0)
            (void)std::raise(pending);
    }
    if (!restored)
        std::perror("sigaction");
    return restored;
}

// Returns the RunStatus of a script that ended as ended says, telling first
// of one that could not be found or read; nullopt, reported as
// "script: Exec format error", when the interpreter refused to start it.
[[nodiscard]] std::optional<int> run_status(const char* script, const Ended& ended)
{
    if (ended.started > 0) {
        report_error(script, ENOEXEC);
        return std::nullopt;
    }
    if (ended.started == script_not_found)
        report_missing_script(script);
    if (!ended_normally(ended))
        return abnormal_end;
    return ended.code * 256;
}

}  // namespace

std::optional<int> rexx_start(int count, char* const vector[])
{
    if (!script_runnable(count, vector))
        return std::nullopt;
    RXSTRING* arguments = describe_arguments(count, vector);
    if (arguments == nullptr)
        return std::nullopt;
    if (!prepare_interpreter(vector[0])) {
        std::free(arguments);
        return std::nullopt;
    }
    const Ended ended = run_script(count, vector, arguments);
    std::free(arguments);
    if (!take_dispositions_back(ended))
        return std::nullopt;
    return run_status(vector[0], ended);
}
