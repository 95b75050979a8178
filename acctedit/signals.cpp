#include "signals.h"

#include "names.h"
#include "signal_message.h"

#include <unistd.h>

volatile std::sig_atomic_t temp_name_held = 0;

namespace {

// Only async-signal-safe calls: the main flow may be inside a stream
// operation, so the streams are left alone and _exit drops their buffers.
void signal_handler(int sig)
{
    if (temp_name_held != 0)
        unlink(temp_name);
    write_signal_message(sig == SIGINT ? ": terminated by SIGINT\n" : ": terminated by SIGTERM\n");
    _exit(3);
}

[[nodiscard]] bool set_action(void (*handler)(int))
{
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // Neither signal may interrupt the handler of the other.
    sigaddset(&action.sa_mask, SIGINT);
    sigaddset(&action.sa_mask, SIGTERM);
    action.sa_flags = SA_RESTART;
    return sigaction(SIGINT, &action, nullptr) == 0 && sigaction(SIGTERM, &action, nullptr) == 0;
}

}  // namespace

bool install_signal_handlers()
{
    return set_action(signal_handler);
}

bool ignore_interruptions()
{
    return set_action(SIG_IGN);
}
