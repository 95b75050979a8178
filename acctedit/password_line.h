#pragma once

#include <cstddef>
#include <cstdio>
#include <string_view>

// One read takes at most line_size - 1 characters; a longer line arrives in
// pieces, each judged as a line of its own.
inline constexpr std::size_t line_size = 5120;

// A user's entry: views of NUL-terminated fields inside the line buffer.
struct PasswordEntry {
    const char* user;
    const char* hash;
};

// Reads the next line, or piece of a line, into buffer. A CR right before the
// newline that ends the line is taken as part of the line end and dropped.
// Returns false at the end of the input or on a read error (see ferror).
[[nodiscard]] bool read_line(std::FILE* in, char (&buffer)[line_size]);

// Splits line in place into user name and hash as three successive strtok
// calls do (":\n", ":\n", then "\n"). Returns true with entry set when both
// fields are there and nothing but newlines follows the separator that ends
// the hash; false otherwise, with line partly overwritten.
[[nodiscard]] bool split_line(char* line, PasswordEntry& entry);

// Returns true when name can be the user name of an entry that reads back as
// one line: not empty, no ":" or newline, at most 5104 bytes, so that name,
// ":", a 13-character hash and the newline fit in one read.
[[nodiscard]] bool fits_password_file(std::string_view name);
