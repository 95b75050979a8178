#include "replace.h"

#include "names.h"
#include "signals.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

// Gives the temporary file the owner and group of the file it replaces,
// changing only what differs, so that the owner of the file needs no
// privilege. Returns false with errno set.
[[nodiscard]] bool take_owner(int fd, std::FILE* passwd)
{
    if (passwd == nullptr)
        return true;
    struct stat old {};
    struct stat fresh {};
    if (fstat(fileno(passwd), &old) != 0 || fstat(fd, &fresh) != 0)
        return false;
    const uid_t uid = old.st_uid == fresh.st_uid ? static_cast<uid_t>(-1) : old.st_uid;
    const gid_t gid = old.st_gid == fresh.st_gid ? static_cast<gid_t>(-1) : old.st_gid;
    if (uid == static_cast<uid_t>(-1) && gid == static_cast<gid_t>(-1))
        return true;
    return fchown(fd, uid, gid) == 0;
}

// Makes the new contents durable and final in mode and owner, and closes
// temp. Returns 1, or -1 after perror; temp is closed either way.
[[nodiscard]] int finish_temp_file(std::FILE* temp, std::FILE* passwd)
{
    const int fd = fileno(temp);
    if (std::fflush(temp) != 0 || fsync(fd) != 0) {
        std::perror(temp_name);
        (void)std::fclose(temp);
        return -1;
    }
    // Refused when this run neither owns the old file nor is privileged, as
    // changing the mode of a file one does not own would be.
    if (!take_owner(fd, passwd)) {
        std::perror(passwd_name);
        (void)std::fclose(temp);
        return -1;
    }
    if (fchmod(fd, 0400) != 0) {
        std::perror(temp_name);
        (void)std::fclose(temp);
        return -1;
    }
    if (std::fclose(temp) != 0) {
        std::perror(temp_name);
        return -1;
    }
    return 1;
}

// Renames "passwd.tmp" over "passwd" and syncs the directory that records
// it. Returns 1 once the rename is done, -1 after perror when it failed. A
// failed directory sync is reported but the new contents are in place.
[[nodiscard]] int put_in_place()
{
    if (std::rename(temp_name, passwd_name) != 0) {
        std::perror(temp_name);
        return -1;
    }
    temp_name_held = 0;
    const int dir = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0 || fsync(dir) != 0)
        std::perror(".");
    if (dir >= 0)
        (void)close(dir);
    return 1;
}

// Removes this run's "passwd.tmp", if it still holds the name. Returns
// status, or -1 after perror when the file cannot be removed.
[[nodiscard]] int remove_temp_file(int status)
{
    if (temp_name_held == 0)
        return status;
    const int result = unlink(temp_name);
    const int saved = errno;
    temp_name_held = 0;
    if (result != 0 && saved != ENOENT) {
        errno = saved;
        std::perror(temp_name);
        return -1;
    }
    return status;
}

}  // namespace

int replace_password_file(int status, std::FILE* temp, std::FILE* passwd)
{
    if (status > 0)
        status = finish_temp_file(temp, passwd);
    else if (temp != nullptr)
        (void)std::fclose(temp);

    if (!ignore_interruptions())
        status = -1;
    if (passwd != nullptr && std::fclose(passwd) != 0 && status > 0) {
        std::perror(passwd_name);
        status = -1;
    }
    if (status > 0)
        status = put_in_place();
    return remove_temp_file(status);
}
