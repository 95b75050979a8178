// The password hashes: a fresh salt, a new traditional DES hash, the check of a stored one.

#include "hash.h"

#include <crypt.h>
#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// The characters of a password that a traditional DES hash takes.
constexpr std::size_t des_key_size = 8;

#ifdef CRYPT_MAX_PASSPHRASE_SIZE
constexpr std::size_t passphrase_limit = CRYPT_MAX_PASSPHRASE_SIZE;
#else
constexpr std::size_t passphrase_limit = 512;
#endif

// crypt's way of saying no: a null pointer or a string beginning with '*'.
[[nodiscard]] bool refused(const char* result)
{
    return result == nullptr || result[0] == '*';
}

[[nodiscard]] bool is_des_hash(std::string_view stored)
{
    return stored.size() == hash_size && stored.find_first_not_of(salt_alphabet) == stored.npos;
}

// The first eight characters of password, or all of it when shorter: the
// key a traditional hash takes. crypt refuses passwords of 512 bytes or more
// even where it would only use eight of them.
void des_key(const char* password, char (&key)[des_key_size + 1])
{
    const std::size_t size = strnlen(password, des_key_size);
    std::memcpy(key, password, size);
    key[size] = '\0';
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
        if (n < 0) {
            std::perror("getrandom");
            return false;
        }
        got += static_cast<std::size_t>(n);
    }
    // 256 is a multiple of 64, so keeping six bits of a byte is even.
    static_assert(salt_alphabet.size() == 64);
    salt[0] = salt_alphabet[random[0] & 63U];
    salt[1] = salt_alphabet[random[1] & 63U];
    salt[2] = '\0';
    return true;
}

bool fits_crypt(const char* password)
{
    return strnlen(password, passphrase_limit) < passphrase_limit;
}

bool hash_new_password(const char* password, char (&hash)[hash_size + 1])
{
    char salt[3];
    if (!draw_salt(salt))
        return false;
    char key[des_key_size + 1];
    des_key(password, key);
    errno = 0;
    const char* result = crypt(key, salt);
    if (refused(result) || std::strlen(result) != hash_size) {
        if (errno == 0)
            errno = EINVAL;
        std::perror("crypt");
        return false;
    }
    std::memcpy(hash, result, hash_size + 1);
    return true;
}

bool password_matches(const char* password, const char* stored_hash)
{
    char key[des_key_size + 1];
    if (is_des_hash(stored_hash)) {
        des_key(password, key);
        password = key;
    }
    const char* result = crypt(password, stored_hash);
    return !refused(result) && std::strcmp(result, stored_hash) == 0;
}
