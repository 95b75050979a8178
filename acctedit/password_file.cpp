#include "password_file.h"

#include "names.h"

#include <cerrno>

namespace {

// Large reads keep the pass over a big file close to the cost of a copy.
char read_buffer[1 << 18];

}  // namespace

bool open_password_file(UpdateMode mode, std::FILE*& passwd)
{
    passwd = std::fopen(passwd_name, "re");
    if (passwd == nullptr) {
        if (errno == ENOENT && mode == UpdateMode::add)
            return true;
        std::perror(passwd_name);
        return false;
    }
    (void)std::setvbuf(passwd, read_buffer, _IOFBF, sizeof read_buffer);
    return true;
}
