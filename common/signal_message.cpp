/*
 * Puts a message behind the program name on standard error, through write(2) alone.
 */
#include "signal_message.h"

#include "argv0.h"

#include <unistd.h>

#include <cerrno>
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
        // After a short write, say 4 of 10 bytes, the next call starts at the fifth with 6 left.
        left -= static_cast<size_t>(written);
    }
}

}  // namespace

void write_signal_message(const char* text)
{
    write_all(argv0);
    write_all(text);
}
