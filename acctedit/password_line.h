#pragma once

#include <cstddef>
#include <span>
#include <string_view>

// The password file, always in the current working directory.
inline constexpr const char* passwd_name = "passwd";

// One read takes at most line_size - 1 characters; a longer line arrives in
// pieces, each judged as a line of its own.
inline constexpr std::size_t line_size = 5120;

// The two fields of an entry, as views into the line they were split from.
struct PasswordEntry {
    std::string_view user;
    std::string_view hash;
};

// Splits line into user name and hash as three successive strtok calls do
// (separators ":\n", ":\n", then "\n"). Returns true with entry set when both
// fields are there and nothing but newlines follows the separator that ends
// the hash; false otherwise.
[[nodiscard]] bool split_line(std::string_view line, PasswordEntry& entry);

// Returns true when name can be the user name of an entry that reads back as
// one line: not empty, no ":" or newline, at most 5104 bytes, so that name,
// ":", a 13-character hash and the newline fit in one read.
[[nodiscard]] bool fits_password_file(std::string_view name);

// Returns how many bytes at the front of text are whole lines that go out
// unchanged: each "name:hash\n" with a name other than user, no NUL, no CR
// before the newline, and short enough to come in one read. Nearly every
// line of a password file is one; this finds them with the machine's vector
// instructions where it has them.
[[nodiscard]] std::size_t count_normal_lines(std::string_view text, std::string_view user);

// The same count found one line at a time: the path of machines without
// vector instructions, and the rule the fast scan is checked against.
[[nodiscard]] std::size_t count_normal_lines_plain(std::string_view text, std::string_view user);

// A fast scan that counts as count_normal_lines does, for the tests that
// hold each against count_normal_lines_plain.
struct NormalLineScan {
    const char* name;
    std::size_t (*count)(std::string_view text, std::string_view user);
    bool (*runs_here)();  // whether this machine has the instructions it needs
};

// Every fast scan built in; count_normal_lines takes the fastest of those
// that run here.
[[nodiscard]] std::span<const NormalLineScan> normal_line_scans();
