// The format of a line of the password file, and the scans for lines that go out as they are.

#include "password_line.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::size_t npos = std::string_view::npos;

// The longest user name whose entry still fits in one read.
constexpr std::size_t max_user_name = line_size - 1 - 1 - 13 - 1;

// Where the first separator of rest stands, or rest.size(): a newline, or
// with colons also a colon.
[[nodiscard]] std::size_t find_separator(std::string_view rest, bool colons)
{
    std::size_t end = std::min(rest.find('\n'), rest.size());
    if (colons)
        end = std::min(end, std::string_view(rest.data(), end).find(':'));
    return end;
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
    const std::string_view token(rest.data(), end);
    rest.remove_prefix(end < rest.size() ? end + 1 : end);
    return token;
}

[[nodiscard]] bool names_user(const char* line, std::size_t name_size, std::string_view user)
{
    return name_size == user.size() && std::memcmp(line, user.data(), name_size) == 0;
}

// Returns true when line, which ends with its newline, goes out as it is
// but for the CR of a CR LF; sets crlf when it ends so. A hash that ends in
// CR is not such a line: with the CR of the CR LF dropped, its own CR would
// join the LF and be read as a line end.
[[nodiscard]] bool is_normal_line(std::string_view line, std::string_view user, bool& crlf)
{
    if (line.size() > line_size - 1 || line.find('\0') != npos)
        return false;
    crlf = line.size() >= 2 && line[line.size() - 2] == '\r';
    const std::size_t end = line.size() - (crlf ? 2 : 1);  // where the line end begins
    const std::size_t colon = line.find(':');
    return colon != npos && colon > 0 && colon + 1 < end && line[end - 1] != '\r' &&
           line.find(':', colon + 1) == npos && !names_user(line.data(), colon, user);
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

NormalLines count_normal_lines_plain(std::string_view text, std::string_view user)
{
    NormalLines normal;
    for (;;) {
        const std::size_t newline = text.find('\n', normal.size);
        bool crlf = false;
        if (newline == npos ||
            !is_normal_line({text.data() + normal.size, newline + 1 - normal.size}, user, crlf))
            return normal;
        normal.size = newline + 1;
        normal.folds = normal.folds || crlf;
    }
}

#if defined(__x86_64__)

namespace {

// A scan by the chunk loop chunks, the plain one going on from the line where
// it stopped.
template <ChunksEnd (*chunks)(const char*, std::size_t, const char*, std::size_t)>
NormalLines count_by_chunks(std::string_view text, std::string_view user)
{
    const ChunksEnd end = chunks(text.data(), text.size(), user.data(), user.size());
    // No substr: it may throw, which would bring in the C++ runtime.
    const NormalLines rest =
        count_normal_lines_plain({text.data() + end.line, text.size() - end.line}, user);
    // A CR LF met may be that of the line the plain scan went on with.
    const bool folds = end.crlf_met && std::string_view(text.data(), end.line).find("\r\n") != npos;
    return {end.line + rest.size, folds || rest.folds};
}

}  // namespace

#endif

namespace {

constexpr Kernel<NormalLineScan> scans[] = {
    {"plain", count_normal_lines_plain, cpu_feature::none},
#if defined(__x86_64__)
    {"sse2", count_by_chunks<sse2_normal_chunks>, cpu_feature::none},
    {"avx2", count_by_chunks<avx2_normal_chunks>, cpu_feature::avx2},
#endif
};
static_assert(first_needs_nothing(scans));

}  // namespace

std::span<const Kernel<NormalLineScan>> normal_line_scans()
{
    return scans;
}
