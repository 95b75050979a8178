#include "signal_handler.h"

#include "interruption.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>

void signal_handler(int sig)
{
    write_signal_message(sig == SIGINT ? ": *** [SIGINT] ***\n" : ": *** [SIGTERM] ***\n");
    _exit(3);
}

bool install_signal_handlers()
{
    return set_interruption_action(signal_handler);
}

int end_as_interrupted()
{
    // Blocked for the rest of the run: a signal that came while the
    // libraries the script used finish their work at exit would write a
    // second line and cut that work short.
    sigset_t interruptions;
    sigemptyset(&interruptions);
    sigaddset(&interruptions, SIGINT);
    sigaddset(&interruptions, SIGTERM);
    if (sigprocmask(SIG_BLOCK, &interruptions, nullptr) != 0)
        std::perror("sigprocmask");
    write_signal_message(": *** [SIGINT] ***\n");
    return 3;
}
