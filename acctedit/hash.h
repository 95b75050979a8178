// The password hashes: a fresh salt, a new traditional DES hash, the check of a stored one.

#pragma once

#include <cstddef>
#include <string_view>

// The 64 characters a traditional crypt salt is drawn from.
inline constexpr std::string_view salt_alphabet =
    "./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// A traditional DES hash: two characters of salt and eleven of result.
inline constexpr std::size_t hash_size = 13;

// Fills salt with two characters drawn evenly and independently from
// salt_alphabet out of the system's random source. Reports a failure of the
// source as "getrandom: REASON".
[[nodiscard]] bool draw_salt(char (&salt)[3]);

// Returns true when crypt takes password whole: it is shorter than
// CRYPT_MAX_PASSPHRASE_SIZE bytes (512 where <crypt.h> does not define it).
// A longer one would still hash by its first eight characters, but a web
// server checks the password it is given with crypt, which refuses it: its
// user could never log in.
[[nodiscard]] bool fits_crypt(const char* password);

// Sets hash to the traditional DES crypt of password under a fresh salt;
// only the first eight characters of password count, so a password of any
// length hashes. Returns false after reporting the failing call with perror;
// hash is then left alone.
[[nodiscard]] bool hash_new_password(const char* password, char (&hash)[hash_size + 1]);

// Returns true when crypt of password, with the stored hash as its salt,
// gives the stored hash again. A traditional DES value is checked against the
// first eight characters of password, as it was made; a value of another
// scheme against the whole password. A stored value crypt refuses as a salt
// never matches.
[[nodiscard]] bool password_matches(const char* password, const char* stored_hash);
