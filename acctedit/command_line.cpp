// acctedit's command line: the option, the usage text and the passwords taken out of sight.

#include "command_line.h"

#include "argv0.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

struct Option {
    std::string_view name;
    UpdateMode mode;
    // Counts the program name and the option too, so 4 means two arguments after the option.
    int argc;
};

constexpr Option options[] = {
    {"-add", UpdateMode::add, 4},
    {"-remove", UpdateMode::remove, 4},
    {"-passwd", UpdateMode::change, 5},
};

}  // namespace

UpdateMode choose_mode(int argc, const char* const* argv)
{
    if (argc <= 1)
        return UpdateMode::none;
    const std::string_view given = argv[1];
    for (const Option& option : options) {
        // The typed text must be a prefix of the name, so "-p" picks "-passwd" but "-passwdx"
        // picks nothing. The first match settles it: "-" with five arguments stops at "-add",
        // whose count is 4, and yields none.
        if (option.name.starts_with(given))
            return argc == option.argc ? option.mode : UpdateMode::none;
    }
    return UpdateMode::none;
}

bool take_passwords(UpdateMode mode, char** argv, Passwords& passwords)
{
    // Reading argv[3], and argv[4] for change, relies on choose_mode having checked argc.
    const int count = mode == UpdateMode::change ? 2 : 1;
    // The second size stays 0 unless mode is change, so the sum below holds for either count.
    std::size_t sizes[2] = {};
    for (int i = 0; i < count; ++i)
        sizes[i] = std::strlen(argv[3 + i]) + 1;
    passwords.copy = static_cast<char*>(std::malloc(sizes[0] + sizes[1]));
    if (passwords.copy == nullptr) {
        errno = ENOMEM;
        std::perror("strdup");
        return false;
    }
    char* at = passwords.copy;
    for (int i = 0; i < count; ++i) {
        std::memcpy(at, argv[3 + i], sizes[i]);
        std::memset(argv[3 + i], 0, sizes[i] - 1);
        (i == 0 ? passwords.password : passwords.new_password) = at;
        // Steps past the NUL: for "old" and "newer" the sizes are 4 and 6, so new_password is copy
        // + 4.
        at += sizes[i];
    }
    return true;
}

void usage()
{
    (void)std::printf("usage: %s -add    username password\n", argv0);
    (void)std::printf("       %s -remove username password\n", argv0);
    (void)std::printf("       %s -passwd username password new_password\n", argv0);
}
