// The signal dispositions the interpreter changes, and the runner taking them back.

#include "interpreter_signals.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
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

// The name under which the runner's system exits are registered, and
// whether they are: the interpreter refuses a second registration of a name.
char exits_name[] = "ScriptexecExits";
bool exits_registered = false;

// The result of RexxStart for a script that stopped at a halt it did not
// trap: REXX error 4.
constexpr LONG halted = -4;

// The interpreter's own handlers, found when the script starts; relay
// passes each signal on to them and notes it, so that a signal the
// interpreter takes but never acts on can be found afterwards.
struct sigaction interpreter_actions[signal_count];
struct sigaction relay_action = {};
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

}  // namespace

[[nodiscard]] bool save_dispositions()
{
    for (size_t i = 0; i < signal_count; ++i) {
        if (sigaction(interpreter_signals[i], nullptr, &saved_actions[i]) != 0) {
            const int kept = errno;  // writing the message may change it
            std::perror("sigaction");
            errno = kept;
            return false;
        }
    }
    return true;
}

[[nodiscard]] bool restore_dispositions()
{
    bool restored = true;
    for (size_t i = 0; i < signal_count; ++i) {
        if (sigaction(interpreter_signals[i], &saved_actions[i], nullptr) != 0)
            restored = false;
    }
    return restored;
}

bool register_system_exits()
{
    if (!exits_registered)
        exits_registered = RexxRegisterExitExe(exits_name, system_exit, nullptr) == RXEXIT_OK;
    return exits_registered;
}

PRXSYSEXIT script_exits()
{
    static RXSYSEXIT exits[] = {{exits_name, RXINI}, {exits_name, RXTER}, {nullptr, RXENDLST}};
    return exits;
}

int signal_left_pending()
{
    const int sig = relayed_signal;
    relayed_signal = 0;
    if (sig == 0)
        return 0;
    // A halt that the interpreter holds stops the next script before its
    // first clause.
    char source[] = "nop";
    RXSTRING instore[2] = {{std::strlen(source), source}, {0, nullptr}};
    RXSYSEXIT exits[] = {{exits_name, RXSIO}, {nullptr, RXENDLST}};
    SHORT rc = 0;
    const auto started = static_cast<LONG>(
        RexxStart(0, nullptr, "halt probe", instore, nullptr, RXCOMMAND, exits, &rc, nullptr));
    if (instore[1].strptr != nullptr)
        RexxFreeMemory(instore[1].strptr);
    return started == halted ? sig : 0;
}
