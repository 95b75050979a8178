#include "signals.h"

#include "argv0.h"
#include "names.h"

#include <unistd.h>

#include <cstring>

volatile std::sig_atomic_t temp_name_held = 0;

namespace {

void write_text(const char* text)
{
    std::size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t n = write(STDERR_FILENO, text, left);
        if (n <= 0)
            return;
        text += n;
        left -= static_cast<std::size_t>(n);
    }
}

// Only async-signal-safe calls: the main flow may be inside a stream
// operation, so the streams are left alone and _exit drops their buffers.
void signal_handler(int sig)
{
    if (temp_name_held != 0)
        unlink(temp_name);
    write_text(argv0);
    write_text(sig == SIGINT ? ": terminated by SIGINT\n" : ": terminated by SIGTERM\n");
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
