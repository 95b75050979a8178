#include "signal_handler.h"

#include "argv0.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

namespace {

// Writes text to standard error as far as it goes; safe in a signal handler.
void write_error(const char* text)
{
    size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t written = write(STDERR_FILENO, text, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        text += written;
        left -= static_cast<size_t>(written);
    }
}

}  // namespace

void signal_handler(int sig)
{
    write_error(argv0);
    write_error(sig == SIGINT ? ": *** [SIGINT] ***\n" : ": *** [SIGTERM] ***\n");
    _exit(3);
}

int install_signal_handlers()
{
    struct sigaction action {};
    action.sa_handler = signal_handler;
    // The second signal waits while the first one's line is written.
    sigemptyset(&action.sa_mask);
    sigaddset(&action.sa_mask, SIGINT);
    sigaddset(&action.sa_mask, SIGTERM);
    if (sigaction(SIGINT, &action, nullptr) != 0)
        return -1;
    return sigaction(SIGTERM, &action, nullptr);
}

void end_as_interrupted()
{
    // Should raise return, SIGINT is blocked; the handler then runs here.
    (void)std::raise(SIGINT);
    signal_handler(SIGINT);
}
