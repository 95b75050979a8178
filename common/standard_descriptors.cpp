// Stand-ins for closed standard descriptors.

#include "standard_descriptors.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

bool open_standard_descriptors(bool (&opened)[3])
{
    for (int fd = 0; fd <= 2; ++fd) {
        opened[fd] = false;
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // The lowest free number is fd itself, since those below it are open.
        // Closed on exec, so that the commands a program starts find the
        // stream closed as its caller left it and fail as they would there.
        const int stand_in = open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (stand_in != fd) {
            if (stand_in >= 0) {
                (void)close(stand_in);
                errno = EBADF;
            }
            std::perror("/dev/null");
            return false;
        }
        opened[fd] = true;
    }
    return true;
}

bool open_standard_descriptors()
{
    bool opened[3] = {};
    return open_standard_descriptors(opened);
}
