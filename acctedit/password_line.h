// The format of a line of the password file, and the scans for lines that go out as they are.

#pragma once

#include "kernels.h"

#include <cstddef>
#include <span>
#include <string_view>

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

// The whole lines at the front of a text that go out as they are: each
// "name:hash" with a name other than the user's, no NUL, short enough to
// come in one read, a hash that does not end in CR, and ending in LF or
// CR LF. A line that ends in CR LF goes
// out without that CR; folds tells whether there is one.
struct NormalLines {
    std::size_t size = 0;
    bool folds = false;

    friend bool operator==(const NormalLines&, const NormalLines&) = default;
};

// Where the vector loop of the fast scans (normal_line_chunks.h) stopped:
// the start of the line that the chunk it could not settle, or the last
// one, continues; the plain scan goes on from there. crlf_met tells whether
// a CR LF was met in the chunks before.
struct ChunksEnd {
    std::size_t line;
    bool crlf_met;
};

// Settles the 64-byte chunks from the front of the size bytes at text whose
// lines are all normal lines for the user's name, as long as a byte follows
// the chunk (it tells whether a CR ending the chunk is that of a CR LF). On
// x86-64 only.
ChunksEnd sse2_normal_chunks(const char* text, std::size_t size, const char* user,
                             std::size_t user_size);
ChunksEnd avx2_normal_chunks(const char* text, std::size_t size, const char* user,
                             std::size_t user_size);

// A way to find the normal lines at the front of text for user.
using NormalLineScan = NormalLines (*)(std::string_view text, std::string_view user);

// The normal lines found one line at a time.
[[nodiscard]] NormalLines count_normal_lines_plain(std::string_view text, std::string_view user);

// Every way to find the normal lines built in, as a table of kernels: the
// plain rule, which every other is held to, then the vector loops.
[[nodiscard]] std::span<const Kernel<NormalLineScan>> normal_line_scans();
