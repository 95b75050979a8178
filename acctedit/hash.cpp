#include "hash.h"

#include <crypt.h>
#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// crypt's way of saying no: a null pointer or a string beginning with '*'.
[[nodiscard]] bool refused(const char* result)
{
    return result == nullptr || result[0] == '*';
}

}  // namespace

bool draw_salt(char (&salt)[3])
{
    unsigned char random[2];
    std::size_t got = 0;
    while (got < sizeof random) {
        const ssize_t n = getrandom(random + got, sizeof random - got, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        got += static_cast<std::size_t>(n);
    }
    // 256 is a multiple of 64, so keeping six bits of a byte is even.
    static_assert(salt_alphabet.size() == 64);
    salt[0] = salt_alphabet[random[0] & 63U];
    salt[1] = salt_alphabet[random[1] & 63U];
    salt[2] = '\0';
    return true;
}

bool hash_new_password(const char* password, std::string& hash)
{
    char salt[3];
    if (!draw_salt(salt)) {
        std::perror("getrandom");
        return false;
    }
    errno = 0;
    const char* result = crypt(password, salt);
    if (refused(result)) {
        if (errno == 0)
            errno = EINVAL;
        std::perror("crypt");
        return false;
    }
    hash = result;
    return true;
}

bool password_matches(const char* password, const char* stored_hash)
{
    const char* result = crypt(password, stored_hash);
    return !refused(result) && std::strcmp(result, stored_hash) == 0;
}
