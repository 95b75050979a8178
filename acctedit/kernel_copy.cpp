#include "kernel_copy.h"

#include <unistd.h>

#include <cerrno>

namespace {

// The answers of a kernel or file system that cannot copy between two files.
[[nodiscard]] bool cannot_copy(int error)
{
    return error == EXDEV || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP ||
           error == EBADF;
}

}  // namespace

int copy_in_kernel(int in, off_t offset, int out, std::size_t size)
{
    bool started = false;
    while (size > 0) {
        const ssize_t n = copy_file_range(in, &offset, out, nullptr, size, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return !started && cannot_copy(errno) ? 0 : -1;
        if (n == 0) {
            // The file is shorter than what was read from it a moment ago.
            errno = EIO;
            return -1;
        }
        started = true;
        size -= static_cast<std::size_t>(n);
    }
    return 1;
}
