#pragma once

// The one loop that writes a string whole to a descriptor, for the helpers
// that feed a program or a pipe.

#include <unistd.h>

#include <cerrno>
#include <string_view>

// Writes all of bytes to fd, going on after short and interrupted writes.
// Returns false with errno set when a write fails; a write that takes
// nothing is a failure (ENOSPC), as on a full device, not progress.
[[nodiscard]] inline bool write_all(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}
