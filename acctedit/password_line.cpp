#include "password_line.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// Returns true when the name of the line at line is user's.
[[nodiscard]] bool names_user(const char* line, std::size_t name_size, std::string_view user)
{
    return name_size == user.size() && std::memcmp(line, user.data(), name_size) == 0;
}

// Returns true when line, which ends with its newline, goes out unchanged.
[[nodiscard]] bool is_normal_line(std::string_view line, std::string_view user)
{
    if (line.size() > line_size - 1 || line.find('\0') != npos)
        return false;
    const std::size_t newline = line.size() - 1;
    const std::size_t colon = line.find(':');
    return colon != npos && colon > 0 && colon + 1 < newline && line.find(':', colon + 1) == npos &&
           line[newline - 1] != '\r' && !names_user(line.data(), colon, user);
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

std::size_t count_normal_lines_plain(std::string_view text, std::string_view user)
{
    std::size_t done = 0;
    for (;;) {
        const std::size_t newline = text.find('\n', done);
        if (newline == npos || !is_normal_line({text.data() + done, newline + 1 - done}, user))
            return done;
        done = newline + 1;
    }
}

#if defined(__SSE2__)

namespace {

// One bit for each of 64 bytes, the first byte's in the lowest bit.
using Bits = std::uint64_t;

// The bytes of a 64-byte chunk that matter to the form of a line.
struct Chunk {
    Bits newlines;
    Bits colons;
    bool rare;  // a NUL or a CR somewhere in it
};

[[nodiscard, gnu::always_inline]] inline Bits movemask(__m128i bytes, int at)
{
    return static_cast<Bits>(static_cast<unsigned>(_mm_movemask_epi8(bytes))) << at;
}

[[nodiscard, gnu::always_inline]] inline __m128i load(const char* p, int at)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
}

// The bits of the bytes of the chunk at p that equal byte.
[[nodiscard, gnu::always_inline]] inline Bits bytes_equal(const char* p, char byte)
{
    const __m128i wanted = _mm_set1_epi8(byte);
    return movemask(_mm_cmpeq_epi8(load(p, 0), wanted), 0) |
           movemask(_mm_cmpeq_epi8(load(p, 16), wanted), 16) |
           movemask(_mm_cmpeq_epi8(load(p, 32), wanted), 32) |
           movemask(_mm_cmpeq_epi8(load(p, 48), wanted), 48);
}

// Whether one of the 16 bytes at p + at is a NUL or a CR.
[[nodiscard, gnu::always_inline]] inline __m128i rare_bytes(const char* p, int at)
{
    const __m128i bytes = load(p, at);
    return _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r')),
                        _mm_cmpeq_epi8(bytes, _mm_setzero_si128()));
}

[[nodiscard, gnu::always_inline]] inline Chunk classify(const char* p)
{
    const __m128i rare = _mm_or_si128(_mm_or_si128(rare_bytes(p, 0), rare_bytes(p, 16)),
                                      _mm_or_si128(rare_bytes(p, 32), rare_bytes(p, 48)));
    return {bytes_equal(p, '\n'), bytes_equal(p, ':'), _mm_movemask_epi8(rare) != 0};
}

// Bit i of the result is the parity of the bits of x at i and below.
[[nodiscard]] constexpr Bits prefix_parity(Bits x)
{
    x ^= x << 1;
    x ^= x << 2;
    x ^= x << 4;
    x ^= x << 8;
    x ^= x << 16;
    x ^= x << 32;
    return x;
}

// What one chunk carries over to the next: the line it ends in and its last
// byte.
struct Carry {
    std::size_t line = 0;           // where the line that the next chunk continues begins
    Bits colon_seen = 0;            // all ones when that line's colon has been met
    Bits newlines = Bits{1} << 63;  // of the chunk before; the text begins a line
    Bits colons = 0;
    Bits crs = 0;
};

// Returns true when the colon at colon may end user's name: its line begins
// user.size() bytes before it.
[[nodiscard]] bool may_name_user(const char* p, std::size_t colon, std::string_view user)
{
    const std::size_t size = user.size();
    return colon >= size && (colon == size || p[colon - size - 1] == '\n') &&
           std::memcmp(p + colon - size, user.data(), size) == 0;
}

// Returns true when every line that ends in the chunk at base, and the part
// of the line it ends in, are of the form that goes out unchanged, and
// moves carry on to the next chunk. Returns false when some line of it may
// not be; carry is then as it was.
[[nodiscard, gnu::always_inline]] inline bool chunk_is_normal(const char* p, std::size_t base,
                                                              std::string_view user, Carry& carry)
{
    const Chunk chunk = classify(p + base);
    const Bits newlines = chunk.newlines;
    const Bits colons = chunk.colons;
    const Bits line_starts = (newlines << 1) | (carry.newlines >> 63);
    // Colons and newlines alternate: one colon in each line.
    const Bits colon_seen = prefix_parity(newlines | colons) ^ carry.colon_seen;
    if ((colons & ~colon_seen) != 0 || (newlines & colon_seen) != 0)
        return false;
    // Neither the name nor the hash is empty.
    if ((colons & line_starts) != 0 || (newlines & ((colons << 1) | (carry.colons >> 63))) != 0)
        return false;
    // A CR elsewhere is data; only one before a newline, or a NUL, is not.
    const Bits crs = chunk.rare ? bytes_equal(p + base, '\r') : 0;
    if ((chunk.rare && bytes_equal(p + base, '\0') != 0) ||
        (newlines & ((crs << 1) | (carry.crs >> 63))) != 0)
        return false;
    // No line is longer than one read.
    const std::size_t first_end =
        newlines != 0 ? base + static_cast<std::size_t>(__builtin_ctzll(newlines)) : base + 64;
    if (first_end - carry.line >= line_size - 1)
        return false;
    // The user's name: a colon user.size() + 1 bytes after a line start.
    const std::size_t shift = user.size() + 1;
    Bits named = colons;
    if (shift < 64)
        named &= (newlines << shift) | (carry.newlines >> (64 - shift));
    for (; named != 0; named &= named - 1) {
        if (may_name_user(p, base + static_cast<std::size_t>(__builtin_ctzll(named)), user))
            return false;
    }

    if (newlines != 0)
        carry.line = base + 64 - static_cast<std::size_t>(__builtin_clzll(newlines));
    carry.colon_seen = 0 - (colon_seen >> 63);
    carry.newlines = newlines;
    carry.colons = colons;
    carry.crs = crs;
    return true;
}

}  // namespace

std::size_t count_normal_lines(std::string_view text, std::string_view user)
{
    // Whole chunks of 64 bytes are checked at once; the plain scan finds
    // where the lines stop being normal in the first chunk that fails, and
    // takes the bytes after the last whole chunk.
    const char* p = text.data();
    Carry carry;
    for (std::size_t base = 0; base + 64 <= text.size(); base += 64) {
        if (!chunk_is_normal(p, base, user, carry))
            break;
    }
    return carry.line + count_normal_lines_plain({p + carry.line, text.size() - carry.line}, user);
}

#else

std::size_t count_normal_lines(std::string_view text, std::string_view user)
{
    return count_normal_lines_plain(text, user);
}

#endif
