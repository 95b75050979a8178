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

// The name under which the runner's system exits are registered, and
// whether they are: the interpreter refuses a second registration of a name.
char exits_name[] = "ScriptexecExits";
bool exits_registered = false;

// The result of RexxStart for a script that stopped at a halt it did not
// trap: REXX error 4.
constexpr LONG halted = -4;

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

// The interpreter's own handlers, found when the script starts; relay
// passes each signal on to them and notes it, so that a signal the
// interpreter takes but never acts on can be found afterwards.
struct sigaction interpreter_actions[signal_count];
struct sigaction relay_action {};
volatile std::sig_atomic_t relayed_signal = 0;

void relay(int sig)
{
    const int kept = errno;
    relayed_signal = sig;
    for (size_t i = 0; i < signal_count; ++i) {
        if (interpreter_signals[i] != sig)
            continue;
        interpreter_actions[i].sa_handler(sig);
        // The interpreter's handler installs itself again.
        (void)sigaction(sig, &relay_action, nullptr);
    }
    errno = kept;
}

[[nodiscard]] bool is_function(const struct sigaction& action)
{
    return action.sa_handler != SIG_DFL && action.sa_handler != SIG_IGN &&
           (action.sa_flags & SA_SIGINFO) == 0;
}

// Called before the script's first clause: puts relay in front of each of the
// interpreter's handlers. Should the system refuse, the interpreter's
// handler stays, as it would without the relay.
void relay_signals()
{
    relay_action.sa_handler = relay;
    sigemptyset(&relay_action.sa_mask);
    for (const int sig : interpreter_signals)
        sigaddset(&relay_action.sa_mask, sig);
    relay_action.sa_flags = SA_RESTART;
    relayed_signal = 0;
    for (size_t i = 0; i < signal_count; ++i) {
        if (sigaction(interpreter_signals[i], nullptr, &interpreter_actions[i]) == 0 &&
            is_function(interpreter_actions[i]))
            (void)sigaction(interpreter_signals[i], &relay_action, nullptr);
    }
}

// Called after the script's last clause and before the interpreter releases
// the script's variables, which takes a while for a large script: a signal
// from here on reaches the runner's own disposition instead of setting a flag
// that nothing reads again. Blocked meanwhile, one that comes during the
// flush waits for it and is then delivered, so that what the script wrote is
// out before the run ends.
void take_signals_back()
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
}

// The runner's system exits: the interpreter's initialisation and
// termination exits of a script, and its output exit, which keeps the
// interpreter's error message of a halt probe off standard error.
LONG APIENTRY system_exit(LONG function, LONG subfunction, PEXIT /*parameters*/)
{
    if (function == RXINI)
        relay_signals();
    else if (function == RXTER)
        take_signals_back();
    else if (function == RXSIO && subfunction == RXSIOTRC)
        return RXEXIT_HANDLED;
    return RXEXIT_NOT_HANDLED;
}

// Returns true when the interpreter holds a halt that it never raised in the
// script: a signal that came after its last look for one, on the way from the
// script's last clause to the termination exit. Such a halt stops the next
// script before its first clause, so a script of one clause finds it.
[[nodiscard]] bool halt_pending()
{
    char source[] = "nop";
    RXSTRING instore[2] = {{std::strlen(source), source}, {0, nullptr}};
    RXSYSEXIT exits[] = {{exits_name, RXSIO}, {nullptr, RXENDLST}};
    SHORT rc = 0;
    const auto started = static_cast<LONG>(
        RexxStart(0, nullptr, "halt probe", instore, nullptr, RXCOMMAND, exits, &rc, nullptr));
    if (instore[1].strptr != nullptr)
        RexxFreeMemory(instore[1].strptr);
    return started == halted;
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

// Returns true when SysGetPPid and the runner's system exits are available
// to the interpreter. Registrations last as long as the process, so ones made by an
// earlier run count.
[[nodiscard]] bool register_handlers()
{
    const APIRET function = RexxRegisterFunctionExe("SysGetPPid", SysGetPPid);
    if (function != RXFUNC_OK && function != RXFUNC_DEFINED)
        return false;
    if (!exits_registered)
        exits_registered = RexxRegisterExitExe(exits_name, system_exit, nullptr) == RXEXIT_OK;
    return exits_registered;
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

    RXSYSEXIT exits[] = {{exits_name, RXINI}, {exits_name, RXTER}, {nullptr, RXENDLST}};
    SHORT rc = 0;
    RXSTRING result{0, nullptr};
    const auto started =
        static_cast<LONG>(RexxStart(count - 1, arguments, script, nullptr, system_environment,
                                    call_type(count - 1), exits, &rc, &result));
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
    if (restored && ended_normally && relayed_signal != 0 && halt_pending()) {
        restored = restore_dispositions();
        restore_errno = errno;
        if (restored)
            (void)std::raise(relayed_signal);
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
