/*
 * Opens the password file close-on-exec and lets only an add go on when it does not exist.
 */
#include "password_file.h"

#include "names.h"

#include <cerrno>

bool open_password_file(UpdateMode mode, std::FILE*& passwd)
{
    passwd = std::fopen(passwd_name, "re");
    if (passwd == nullptr) {
        if (errno == ENOENT && mode == UpdateMode::add)
            return true;
        std::perror(passwd_name);
        return false;
    }
    return true;
}
