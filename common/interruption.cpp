// The kit's one interruption handler and the signal set-up the programs share.

#include "interruption.h"

#include "argv0.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

namespace {

// What the handler does, set before it is installed.
Interruption installed = {};

void write_all(const char* text)
{
    size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t written = write(STDERR_FILENO, text, left);
        // Nothing went out before the interruption, so the same bytes are tried again.
        if (written < 0 && errno == EINTR)
            continue;
        // Any other failure ends the message quietly, since a handler has nowhere else to report
        // it.
        if (written <= 0)
            return;
        text += written;
        left -= static_cast<size_t>(written);
    }
}

// Writes argv0 and then text to standard error with write(2) alone, as far
// as the descriptor takes it.
void write_signal_message(const char* text)
{
    write_all(argv0);
    write_all(text);
}

void interruption_handler(int sig)
{
    if (installed.name_held != nullptr && *installed.name_held != 0)
        unlink(installed.held_file);
    write_signal_message(sig == SIGINT ? installed.sigint_line : installed.sigterm_line);
    _exit(3);
}

}  // namespace

bool install_interruption_handler(const Interruption& interruption)
{
    installed = interruption;
    return set_interruption_action(interruption_handler);
}

bool set_interruption_action(void (*handler)(int))
{
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaddset(&action.sa_mask, SIGINT);
    sigaddset(&action.sa_mask, SIGTERM);
    // Without SA_RESTART, a read or write the signal interrupts in the main flow could fail with
    // EINTR after the handler returns.
    action.sa_flags = SA_RESTART;
    if (sigaction(SIGINT, &action, nullptr) != 0 || sigaction(SIGTERM, &action, nullptr) != 0) {
        std::perror("sigaction");
        return false;
    }
    return true;
}

int end_as_interrupted()
{
    // Blocked for the rest of the run: a signal that came while the
    // libraries finish their work at exit would write a second line and cut
    // that work short.
    sigset_t interruptions;
    sigemptyset(&interruptions);
    sigaddset(&interruptions, SIGINT);
    sigaddset(&interruptions, SIGTERM);
    if (sigprocmask(SIG_BLOCK, &interruptions, nullptr) != 0)
        std::perror("sigprocmask");
    write_signal_message(installed.sigint_line);
    return 3;
}

bool ignore_signal(int signal)
{
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    if (sigaction(signal, &ignore, nullptr) != 0) {
        std::perror("sigaction");
        return false;
    }
    return true;
}
