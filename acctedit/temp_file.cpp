#include "temp_file.h"

#include "names.h"
#include "signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace {

char write_buffer[1 << 16];

}  // namespace

std::FILE* create_temp_file()
{
    // Under the directory lock a "passwd.tmp" that exists now is stale: a
    // crashed run left it. The handler may remove it from here on.
    temp_name_held = 1;
    if (unlink(temp_name) != 0 && errno != ENOENT) {
        temp_name_held = 0;
        return nullptr;
    }
    const int fd = open(temp_name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        temp_name_held = 0;
        return nullptr;
    }
    std::FILE* temp = fdopen(fd, "w");
    if (temp == nullptr) {
        const int saved = errno;
        (void)close(fd);
        errno = saved;
        return nullptr;
    }
    (void)std::setvbuf(temp, write_buffer, _IOFBF, sizeof write_buffer);
    return temp;
}
