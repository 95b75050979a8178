#include "password_line.h"

#include <algorithm>

namespace {

// The longest user name whose entry still fits in one read.
constexpr std::size_t max_user_name = line_size - 1 - 1 - 13 - 1;

// Where the first separator of rest stands, or rest.size(): a newline, or
// with colons also a colon.
[[nodiscard]] std::size_t find_separator(std::string_view rest, bool colons)
{
    std::size_t end = rest.find('\n');
    if (colons)
        end = std::min(end, rest.substr(0, end).find(':'));
    return std::min(end, rest.size());
}

// One strtok step on rest: skips leading separators, returns the token up
// to the next separator (empty when none is left) and drops that separator.
[[nodiscard]] std::string_view next_token(std::string_view& rest, bool colons)
{
    std::size_t begin = 0;
    while (begin < rest.size() && (rest[begin] == '\n' || (colons && rest[begin] == ':')))
        ++begin;
    rest.remove_prefix(begin);
    const std::size_t end = find_separator(rest, colons);
    const std::string_view token = rest.substr(0, end);
    rest.remove_prefix(end < rest.size() ? end + 1 : end);
    return token;
}

}  // namespace

bool split_line(std::string_view line, PasswordEntry& entry)
{
    entry.user = next_token(line, true);
    entry.hash = next_token(line, true);
    return !entry.user.empty() && !entry.hash.empty() && next_token(line, false).empty();
}

bool fits_password_file(std::string_view name)
{
    return !name.empty() && name.size() <= max_user_name &&
           name.find_first_of(":\n") == std::string_view::npos;
}
