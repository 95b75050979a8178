#pragma once

#include <string>
#include <string_view>

// The 64 characters a traditional crypt salt is drawn from.
inline constexpr std::string_view salt_alphabet =
    "./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// Fills salt with two characters drawn evenly and independently from
// salt_alphabet out of the system's random source. Returns false with errno
// set when the source fails.
[[nodiscard]] bool draw_salt(char (&salt)[3]);

// Sets hash to the traditional DES crypt of password under a fresh salt.
// Returns false after reporting the failing call with perror; hash is then
// left alone.
[[nodiscard]] bool hash_new_password(const char* password, std::string& hash);

// Returns true when crypt of password, with the stored hash as its salt,
// gives the stored hash again. A stored value crypt refuses as a salt never
// matches.
[[nodiscard]] bool password_matches(const char* password, const char* stored_hash);
