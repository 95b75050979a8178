/*
 * Locks the current directory through an open descriptor, which the caller must keep open for as
 * long as the lock is needed.
 */
#include "lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

int lock_directory()
{
    const int fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    int result = 0;
    // A signal can interrupt the wait.
    do {
        result = flock(fd, LOCK_EX);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        (void)close(fd);
        return -1;
    }
    return fd;
}

void unlock_directory(int fd)
{
    if (fd >= 0)
        (void)close(fd);
}
