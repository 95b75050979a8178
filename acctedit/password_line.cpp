#include "password_line.h"

#include "cpu_features.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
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

// Returns true when line, which ends with its newline, goes out as it is
// but for the CR of a CR LF; sets crlf when it ends so.
[[nodiscard]] bool is_normal_line(std::string_view line, std::string_view user, bool& crlf)
{
    if (line.size() > line_size - 1 || line.find('\0') != npos)
        return false;
    crlf = line.size() >= 2 && line[line.size() - 2] == '\r';
    const std::size_t end = line.size() - (crlf ? 2 : 1);  // where the line end begins
    const std::size_t colon = line.find(':');
    return colon != npos && colon > 0 && colon + 1 < end && line.find(':', colon + 1) == npos &&
           !names_user(line.data(), colon, user);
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

// The fast scans look at 64 bytes at a time: one bit for each byte of a
// chunk, the first byte's in the lowest bit.
using Bits = std::uint64_t;

// What the vector instructions find in a chunk.
struct Chunk {
    Bits newlines;
    Bits colons;
    Bits crs;      // every CR; those of a CR LF are found from the newlines
    Bits lasts;    // the bytes equal to the last byte of the user's name
    Bits seconds;  // the bytes equal to the byte before it
    bool nul;      // a NUL somewhere in it
};

// What one chunk leaves for the next, and for the look at a chunk that the
// bits cannot settle.
struct Carry {
    std::size_t line = 0;             // where the line that the next chunk continues begins
    Bits parity = 0;                  // all ones when that line's colon has been met
    Bits separators = Bits{1} << 63;  // the chunk before's newlines and colons, high bit
                                      // used; the text begins a line
    Bits lasts = 0;                   // its lasts and seconds, two high bits used
    Bits seconds = 0;
    Bits crlfs = 0;  // the CRs of a CR LF of every chunk before, or-ed
};

[[nodiscard, gnu::always_inline]] inline std::size_t lowest_bit(Bits bits)
{
    return static_cast<std::size_t>(__builtin_ctzll(bits));
}

// Returns true when the colon at colon ends user's name: its line begins
// user.size() bytes before it.
[[nodiscard]] bool names_user_at(const char* p, std::size_t colon, std::string_view user)
{
    const std::size_t size = user.size();
    return colon >= size && (colon == size || p[colon - size - 1] == '\n') &&
           std::memcmp(p + colon - size, user.data(), size) == 0;
}

// A line that has gone on this far before a chunk may end in it longer than
// one read.
constexpr std::size_t long_line = line_size - 1 - 64;

// The closer look at a chunk whose bits call for one: the colons named end
// a name whose last bytes are those of the user's, and its first line may
// be longer than one read. Returns true when neither stops the scan. Rare
// in a password file, so it stands out of the loop, its state by value.
[[nodiscard, gnu::noinline]] bool passes_closer_look(const char* p, std::size_t base,
                                                     std::size_t line, Bits newlines, Bits named,
                                                     std::string_view user)
{
    const std::size_t first_end = newlines != 0 ? base + lowest_bit(newlines) : base + 64;
    if (first_end - line >= line_size - 1)
        return false;
    for (; named != 0; named &= named - 1) {
        if (names_user_at(p, base + lowest_bit(named), user))
            return false;
    }
    return true;
}

// Bit i of the result is the parity of the bits of x at i and below.
[[nodiscard, gnu::always_inline]] inline Bits prefix_parity(Bits x)
{
    x ^= x << 1;
    x ^= x << 2;
    x ^= x << 4;
    x ^= x << 8;
    x ^= x << 16;
    x ^= x << 32;
    return x;
}

// Returns true when every line that ends in the chunk at base is normal, and
// moves carry on to the next chunk; false when some line of it may not be,
// carry then as it was. The byte after the chunk is in text.
[[nodiscard, gnu::always_inline]] inline bool chunk_is_normal(std::string_view text,
                                                              std::size_t base, const Chunk& chunk,
                                                              std::string_view user, Carry& carry)
{
    const Bits newlines = chunk.newlines;
    const Bits colons = chunk.colons;
    const Bits separators = newlines | colons;
    const Bits parity = prefix_parity(separators) ^ carry.parity;
    const Bits next_is_newline = text[base + 64] == '\n' ? Bits{1} << 63 : 0;
    const Bits crlfs = chunk.crs & ((newlines >> 1) | next_is_newline);
    // Colons and newlines alternate, one colon in each line: a colon makes
    // the count odd, a newline even. Neither a colon nor a line end follows
    // a separator, so neither the name nor the hash is empty.
    const Bits follows_separator = (separators << 1) | (carry.separators >> 63);
    const Bits bad = (separators & (colons ^ parity)) | (follows_separator & (separators | crlfs));
    // The colons after the last two bytes of the user's name (the last one
    // for a name of one byte): their names may be the user's.
    const Bits after_last = (chunk.lasts << 1) | (carry.lasts >> 63);
    const Bits after_second =
        user.size() < 2 ? ~Bits{0} : (chunk.seconds << 2) | (carry.seconds >> 62);
    const Bits named = colons & after_last & after_second;
    const Bits look = bad | named | static_cast<Bits>(chunk.nul) |
                      static_cast<Bits>(base - carry.line >= long_line);
    if (look != 0 && (bad != 0 || chunk.nul ||
                      !passes_closer_look(text.data(), base, carry.line, newlines, named, user)))
        return false;

    if (newlines != 0)
        carry.line = base + 64 - static_cast<std::size_t>(__builtin_clzll(newlines));
    carry.parity = 0 - (parity >> 63);
    carry.separators = separators;
    carry.crlfs |= crlfs;
    carry.lasts = chunk.lasts;
    carry.seconds = chunk.seconds;
    return true;
}

// The count of a fast scan that stopped at a chunk it could not settle, or
// before the last chunk: the plain scan goes on from the line that chunk
// continues.
[[nodiscard]] NormalLines finish(std::string_view text, const Carry& carry, std::string_view user)
{
    const NormalLines rest =
        count_normal_lines_plain({text.data() + carry.line, text.size() - carry.line}, user);
    // A CR LF met may be that of the line the next chunk continues.
    const bool folds =
        carry.crlfs != 0 && std::string_view(text.data(), carry.line).find("\r\n") != npos;
    return {carry.line + rest.size, folds || rest.folds};
}

// The last byte of the user's name and the one before it (the last again
// for a name of one byte), which the chunks are compared with.
struct NameEnd {
    char last;
    char second;
};

[[nodiscard]] NameEnd name_end(std::string_view user)
{
    if (user.empty())
        return {'\n', '\n'};
    return {user.back(), user.size() < 2 ? user.back() : user[user.size() - 2]};
}

// The bits of the bytes of v that are set, placed from bit at on.
[[nodiscard, gnu::always_inline]] inline Bits bits_of(__m128i v, int at)
{
    return static_cast<Bits>(static_cast<unsigned>(_mm_movemask_epi8(v))) << at;
}

// The chunk at p with the instructions of every x86-64.
[[nodiscard, gnu::always_inline]] inline Chunk classify_sse2(const char* p, NameEnd end)
{
    const __m128i newline = _mm_set1_epi8('\n');
    const __m128i colon = _mm_set1_epi8(':');
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i last = _mm_set1_epi8(end.last);
    const __m128i second = _mm_set1_epi8(end.second);
    Chunk chunk{};
    __m128i nuls = _mm_setzero_si128();
    for (int at = 0; at < 64; at += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
        chunk.newlines |= bits_of(_mm_cmpeq_epi8(v, newline), at);
        chunk.colons |= bits_of(_mm_cmpeq_epi8(v, colon), at);
        chunk.crs |= bits_of(_mm_cmpeq_epi8(v, cr), at);
        chunk.lasts |= bits_of(_mm_cmpeq_epi8(v, last), at);
        chunk.seconds |= bits_of(_mm_cmpeq_epi8(v, second), at);
        nuls = _mm_or_si128(nuls, _mm_cmpeq_epi8(v, _mm_setzero_si128()));
    }
    chunk.nul = _mm_movemask_epi8(nuls) != 0;
    return chunk;
}

// The bits of the bytes of the chunk in low and high that equal byte.
[[nodiscard, gnu::always_inline, gnu::target("avx2")]] inline Bits
bytes_equal(__m256i low, __m256i high, char byte)
{
    const __m256i wanted = _mm256_set1_epi8(byte);
    return static_cast<Bits>(
               static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, wanted)))) |
           static_cast<Bits>(
               static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, wanted))))
               << 32;
}

// The same with 32 bytes to an instruction.
[[nodiscard, gnu::always_inline, gnu::target("avx2")]] inline Chunk classify_avx2(const char* p,
                                                                                  NameEnd end)
{
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    const __m256i zero = _mm256_setzero_si256();
    const __m256i nuls =
        _mm256_or_si256(_mm256_cmpeq_epi8(low, zero), _mm256_cmpeq_epi8(high, zero));
    return {bytes_equal(low, high, '\n'),       bytes_equal(low, high, ':'),
            bytes_equal(low, high, '\r'),       bytes_equal(low, high, end.last),
            bytes_equal(low, high, end.second), _mm256_testz_si256(nuls, nuls) == 0};
}

NormalLines count_normal_lines_sse2(std::string_view text, std::string_view user)
{
    const NameEnd end = name_end(user);
    Carry carry;
    for (std::size_t base = 0; base + 64 < text.size(); base += 64) {
        if (!chunk_is_normal(text, base, classify_sse2(text.data() + base, end), user, carry))
            break;
    }
    return finish(text, carry, user);
}

[[gnu::target("avx2")]] NormalLines count_normal_lines_avx2(std::string_view text,
                                                            std::string_view user)
{
    const NameEnd end = name_end(user);
    Carry carry;
    for (std::size_t base = 0; base + 64 < text.size(); base += 64) {
        if (!chunk_is_normal(text, base, classify_avx2(text.data() + base, end), user, carry))
            break;
    }
    return finish(text, carry, user);
}

bool runs_sse2()
{
    return true;
}

bool runs_avx2()
{
    return cpu_runs(cpu_feature::avx2);
}

constexpr NormalLineScan scans[] = {
    {"sse2", count_normal_lines_sse2, runs_sse2},
    {"avx2", count_normal_lines_avx2, runs_avx2},
};

}  // namespace

std::span<const NormalLineScan> normal_line_scans()
{
    return scans;
}

NormalLineCount fastest_normal_line_scan()
{
    for (std::size_t i = std::size(scans); i-- > 0;) {
        if (scans[i].runs_here())
            return scans[i].count;
    }
    return count_normal_lines_plain;
}

std::size_t fold_line_ends(std::string_view lines, char* out)
{
    // Sixteen bytes at a time; each CR of a CR LF is skipped by storing the
    // sixteen bytes after it where it would have gone. No load or store
    // reaches past the end of lines or of the output.
    const char* p = lines.data();
    const std::size_t size = lines.size();
    char* at = out;
    std::size_t i = 0;
    for (; i + 32 <= size; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 1));
        auto drops = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(
            _mm_cmpeq_epi8(v, _mm_set1_epi8('\r')), _mm_cmpeq_epi8(next, _mm_set1_epi8('\n')))));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at), v);
        std::size_t dropped = 0;
        for (; drops != 0; drops &= drops - 1, ++dropped) {
            const auto cr = static_cast<std::size_t>(__builtin_ctz(drops));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(at + cr - dropped),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + cr + 1)));
        }
        at += 16 - dropped;
    }
    for (; i < size; ++i) {
        if (!(p[i] == '\r' && i + 1 < size && p[i + 1] == '\n'))
            *at++ = p[i];
    }
    return static_cast<std::size_t>(at - out);
}

#else

std::span<const NormalLineScan> normal_line_scans()
{
    return {};
}

NormalLineCount fastest_normal_line_scan()
{
    return count_normal_lines_plain;
}

std::size_t fold_line_ends(std::string_view lines, char* out)
{
    char* at = out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!(lines[i] == '\r' && i + 1 < lines.size() && lines[i + 1] == '\n'))
            *at++ = lines[i];
    }
    return static_cast<std::size_t>(at - out);
}

#endif
