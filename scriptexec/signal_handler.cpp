#include "signal_handler.h"

#include "interruption.h"

#include <unistd.h>

#include <csignal>

void signal_handler(int sig)
{
    write_signal_message(sig == SIGINT ? ": *** [SIGINT] ***\n" : ": *** [SIGTERM] ***\n");
    _exit(3);
}

bool install_signal_handlers()
{
    return set_interruption_action(signal_handler);
}

void end_as_interrupted()
{
    // Should raise return, SIGINT is blocked; the handler then runs here.
    (void)std::raise(SIGINT);
    signal_handler(SIGINT);
}
