// The signal set-up the programs share.

#include "interruption.h"

#include "argv0.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

namespace {

void write_all(const char* text)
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

bool set_interruption_action(void (*handler)(int))
{
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaddset(&action.sa_mask, SIGINT);
    sigaddset(&action.sa_mask, SIGTERM);
    action.sa_flags = SA_RESTART;
    if (sigaction(SIGINT, &action, nullptr) != 0 || sigaction(SIGTERM, &action, nullptr) != 0) {
        std::perror("sigaction");
        return false;
    }
    return true;
}

void write_signal_message(const char* text)
{
    write_all(argv0);
    write_all(text);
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
