#include "rexx_start.h"

#include "argv0.h"
#include "sys_get_ppid.h"

#include <rexxsaa.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace {

// The signals whose dispositions the interpreter changes and leaves changed
// when it returns: its own handlers for SIGHUP, SIGINT and SIGTERM, which
// raise HALT in the script and after it would swallow them, and the default
// for SIGPIPE after every host command, even where the caller ignored it.
constexpr int interpreter_signals[] = {SIGHUP, SIGINT, SIGPIPE, SIGTERM};
constexpr size_t signal_count = std::size(interpreter_signals);

// Their dispositions when rexx_start was called: the runner's own handler for
// SIGINT and SIGTERM, and for the others what the runner inherited.
struct sigaction saved_actions[signal_count];

// The environment the interpreter's own front end gives host commands: they
// run through the shell, and rc is their exit status.
constexpr char system_environment[] = "SYSTEM";

// The name under which the termination exit is registered, and whether it
// is: the interpreter refuses a second registration of one name.
char wind_up_exit[] = "ScriptexecWindUp";
bool wind_up_registered = false;

// Reports a failure with perror, errno kept: writing the message may change
// it.
void report(const char* what)
{
    const int kept = errno;
    std::perror(what);
    errno = kept;
}

[[nodiscard]] bool save_dispositions()
{
    for (size_t i = 0; i < signal_count; ++i) {
        if (sigaction(interpreter_signals[i], nullptr, &saved_actions[i]) != 0) {
            report("sigaction");
            return false;
        }
    }
    return true;
}

// Puts back the dispositions that save_dispositions found. Returns false,
// errno kept, when the system refuses one; the rest are still put back.
[[nodiscard]] bool restore_dispositions()
{
    bool restored = true;
    for (size_t i = 0; i < signal_count; ++i) {
        if (sigaction(interpreter_signals[i], &saved_actions[i], nullptr) != 0)
            restored = false;
    }
    return restored;
}

// The interpreter's termination exit, called after the script's last clause
// and before the interpreter releases the script's variables, which takes a
// while for a large script. A signal from here on reaches the runner's own
// disposition instead of setting a flag that nothing reads again; blocked
// meanwhile, one that comes during the flush waits for it and is then
// delivered, so that what the script wrote is out before the run ends.
LONG APIENTRY wind_up(LONG /*function*/, LONG /*subfunction*/, PEXIT /*parameters*/)
{
    sigset_t blocked, previous;
    sigemptyset(&blocked);
    for (const int sig : interpreter_signals)
        sigaddset(&blocked, sig);
    const bool masked = sigprocmask(SIG_BLOCK, &blocked, &previous) == 0;
    (void)std::fflush(stdout);
    // A refusal here is met again, and reported, when rexx_start puts the
    // dispositions back after the interpreter has returned.
    (void)restore_dispositions();
    if (masked)
        (void)sigprocmask(SIG_SETMASK, &previous, nullptr);
    return RXEXIT_NOT_HANDLED;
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
    struct stat st {};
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

// Returns true when SysGetPPid and the termination exit are available to the
// interpreter. Registrations last as long as the process, so ones made by an
// earlier run count.
[[nodiscard]] bool register_handlers()
{
    const APIRET function = RexxRegisterFunctionExe("SysGetPPid", SysGetPPid);
    if (function != RXFUNC_OK && function != RXFUNC_DEFINED)
        return false;
    if (!wind_up_registered)
        wind_up_registered = RexxRegisterExitExe(wind_up_exit, wind_up, nullptr) == RXEXIT_OK;
    return wind_up_registered;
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
    (void)std::fprintf(stderr,
                       "%s: %s: error 3: not found or cannot be read (a name without a slash is "
                       "looked up along PATH, not in the current directory)\n",
                       argv0, name);
}

// The result of RexxStart for a script it cannot find or read: REXX error 3.
constexpr LONG script_not_found = -3;

constexpr long long saturated = LLONG_MAX;

// An exponent beyond any length a result string can have; larger ones count
// as this one, which gives the same answer.
constexpr long long exponent_limit = 1'000'000'000'000;

// Returns value with the decimal digit appended, or saturated once it
// would pass the largest long long.
[[nodiscard]] long long append_digit(long long value, int digit)
{
    return value > (saturated - digit) / 10 ? saturated : value * 10 + digit;
}

// Moves at past the blanks that start text[at...].
void skip_blanks(std::string_view text, size_t& at)
{
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t'))
        ++at;
}

// Moves at past the digits that start text[at...] and returns them.
[[nodiscard]] std::string_view take_digits(std::string_view text, size_t& at)
{
    const size_t first = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9')
        ++at;
    // Not substr, which could throw: that alone would make the program load
    // the C++ runtime library, a third of a trivial run's time.
    return {text.data() + first, at - first};
}

// Moves at past a sign that starts text[at...]; returns true for a minus.
[[nodiscard]] bool take_sign(std::string_view text, size_t& at)
{
    if (at >= text.size() || (text[at] != '+' && text[at] != '-'))
        return false;
    return text[at++] == '-';
}

}  // namespace

std::optional<long long> whole_number(std::string_view text)
{
    size_t at = 0;
    skip_blanks(text, at);
    const bool negative = take_sign(text, at);
    skip_blanks(text, at);
    const std::string_view units = take_digits(text, at);
    std::string_view fraction;
    if (at < text.size() && text[at] == '.')
        fraction = take_digits(text, ++at);
    if (units.empty() && fraction.empty())
        return std::nullopt;
    long long exponent = 0;
    if (at < text.size() && (text[at] == 'E' || text[at] == 'e')) {
        const bool negative_exponent = take_sign(text, ++at);
        const std::string_view digits = take_digits(text, at);
        if (digits.empty())
            return std::nullopt;
        for (const char c : digits)
            exponent = std::min(append_digit(exponent, c - '0'), exponent_limit);
        if (negative_exponent)
            exponent = -exponent;
    }
    skip_blanks(text, at);
    if (at != text.size())
        return std::nullopt;

    // The digits of both parts in a row, the last one standing for 10 to the
    // power of scale. In a whole number every digit below the units is 0.
    const size_t count = units.size() + fraction.size();
    const long long scale = exponent - static_cast<long long>(fraction.size());
    long long value = 0;
    for (size_t i = 0; i < count; ++i) {
        const char c = i < units.size() ? units[i] : fraction[i - units.size()];
        const auto power = static_cast<long long>(count - 1 - i) + scale;
        if (power < 0 && c != '0')
            return std::nullopt;
        if (power >= 0)
            value = append_digit(value, c - '0');
    }
    for (long long i = 0; i < scale && value != 0 && value != saturated; ++i)
        value = append_digit(value, 0);
    return negative ? -value : value;
}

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

    RXSYSEXIT exits[] = {{wind_up_exit, RXTER}, {nullptr, RXENDLST}};
    SHORT rc = 0;
    RXSTRING result{0, nullptr};
    const auto started =
        static_cast<LONG>(RexxStart(count - 1, arguments, script, nullptr, system_environment,
                                    call_type(count - 1), exits, &rc, &result));
    // The termination exit has not run when the script never started or
    // stopped at an error.
    (void)std::fflush(stdout);
    const bool restored = restore_dispositions();
    const int restore_errno = errno;
    std::free(arguments);
    const SHORT code = return_code_of(rc, result);
    if (result.strptr != nullptr)
        RexxFreeMemory(result.strptr);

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
