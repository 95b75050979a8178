#pragma once

#include <cstddef>
#include <string_view>

// Returns how many bytes at the front of text are whole lines that are
// written back unchanged: each "name:hash\n" with a name other than user,
// no NUL, no CR before the newline, and short enough to come in one read.
// Nearly every line of a password file is one; this finds them in one pass.
[[nodiscard]] std::size_t count_normal_lines(std::string_view text, std::string_view user);
