#include "signal_handler.h"

#include "signal_message.h"

#include <unistd.h>

#include <csignal>

void signal_handler(int sig)
{
    write_signal_message(sig == SIGINT ? ": *** [SIGINT] ***\n" : ": *** [SIGTERM] ***\n");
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
