// A function library for test scripts. PauseAtExit() gives the process work
// to do at its exit, as a library a script loads may have: there it tells
// the FIFO "exiting" of the current directory that it has come so far, then
// waits for the end of its standard input, so that a test can send a signal
// while that work runs.

#include <rexxsaa.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

void pause_at_exit()
{
    const int fifo = open("exiting", O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fifo < 0)
        return;
    (void)write(fifo, "x", 1);
    (void)close(fifo);
    char byte = 0;
    for (;;) {
        const ssize_t got = read(STDIN_FILENO, &byte, 1);
        if (got <= 0 && !(got < 0 && errno == EINTR))
            return;
    }
}

}  // namespace

extern "C" ULONG APIENTRY PauseAtExit(PCSZ /*name*/, ULONG argc, PRXSTRING /*argv*/, PCSZ /*queue*/,
                                      PRXSTRING result)
{
    if (argc != 0 || result == nullptr || std::atexit(pause_at_exit) != 0)
        return 40;
    result->strlength = 0;
    return 0;
}
