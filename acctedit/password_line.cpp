#include "password_line.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <cpuid.h>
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

#if defined(__x86_64__)

namespace {

// The fast scans look at 64 bytes at a time: one bit for each byte of a
// chunk, the first byte's in the lowest bit.
using Bits = std::uint64_t;

// What the vector instructions find in a chunk.
struct Chunk {
    Bits newlines;
    Bits colons;
    Bits parity;  // bit i: whether the newlines and colons at i and below are odd
    bool rare;    // a NUL or a CR somewhere in it
};

// What one chunk carries over to the next.
struct Carry {
    std::size_t line = 0;             // where the line that the next chunk continues begins
    Bits parity = 0;                  // all ones when that line's colon has been met
    Bits separators = Bits{1} << 63;  // the newlines and colons of the chunk before; the
                                      // text begins a line
};

[[nodiscard, gnu::always_inline]] inline std::size_t lowest_bit(Bits bits)
{
    return static_cast<std::size_t>(__builtin_ctzll(bits));
}

// Returns true when the colon at colon may end user's name: its line begins
// user.size() bytes before it.
[[nodiscard]] bool may_name_user(const char* p, std::size_t colon, std::string_view user)
{
    const std::size_t size = user.size();
    return colon >= size && (colon == size || p[colon - size - 1] == '\n') &&
           std::memcmp(p + colon - size, user.data(), size) == 0;
}

// A line that has gone on this far before a chunk may end in it longer than
// one read.
constexpr std::size_t long_line = line_size - 1 - 64;

// The closer look at a chunk that the bits alone cannot settle: its first
// line may be longer than one read, it may hold a NUL, or a CR right before
// a newline (the byte after the chunk too, when the text has it), or one of
// the colons named may end user's name. Rare in a password file, so done a
// byte at a time.
[[nodiscard, gnu::noinline]] bool passes_closer_look(const std::string_view& text, std::size_t base,
                                                     std::size_t line, Bits newlines, Bits named,
                                                     bool rare, const std::string_view& user)
{
    const char* p = text.data();
    const std::size_t first_end = newlines != 0 ? base + lowest_bit(newlines) : base + 64;
    if (first_end - line >= line_size - 1)
        return false;
    if (rare) {
        Bits crs = 0;
        for (std::size_t i = 0; i < 64; ++i) {
            if (p[base + i] == '\0')
                return false;
            if (p[base + i] == '\r')
                crs |= Bits{1} << i;
        }
        if ((newlines & (crs << 1)) != 0 ||
            ((crs >> 63) != 0 && base + 64 < text.size() && p[base + 64] == '\n'))
            return false;
    }
    for (; named != 0; named &= named - 1) {
        if (may_name_user(p, base + lowest_bit(named), user))
            return false;
    }
    return true;
}

// Returns true when every line that ends in the chunk at base, and the part
// of the line it ends in, are of the form that goes out unchanged, and
// moves carry on to the next chunk. Returns false when some line of it may
// not be; carry is then as it was.
[[nodiscard, gnu::always_inline]] inline bool chunk_is_normal(const std::string_view& text,
                                                              std::size_t base, const Chunk& chunk,
                                                              const std::string_view& user,
                                                              Carry& carry)
{
    const Bits newlines = chunk.newlines;
    const Bits colons = chunk.colons;
    const Bits separators = newlines | colons;
    const Bits parity = chunk.parity ^ carry.parity;
    // Colons and newlines alternate, one colon in each line: a colon makes
    // the count odd, a newline even. No two stand side by side, so neither
    // the name nor the hash is empty.
    const Bits bad = (separators & (colons ^ parity)) |
                     (separators & ((separators << 1) | (carry.separators >> 63)));
    if (bad != 0)
        return false;
    // The colons that may end the user's name: user.size() bytes after the
    // start of their line, which is carry.line or follows a newline.
    const std::size_t shift = user.size() + 1;
    const std::size_t far = carry.line + user.size() - base;
    const Bits named =
        colons & ((shift < 64 ? newlines << shift : 0) | (far < 64 ? Bits{1} << far : 0));
    if ((named != 0 || chunk.rare || base - carry.line >= long_line) &&
        !passes_closer_look(text, base, carry.line, newlines, named, chunk.rare, user))
        return false;

    if (newlines != 0)
        carry.line = base + 64 - static_cast<std::size_t>(__builtin_clzll(newlines));
    carry.parity = 0 - (parity >> 63);
    carry.separators = separators;
    return true;
}

// The count of a fast scan that stopped at the chunk it could not settle,
// or at the end of the whole chunks: the plain scan goes on from the line
// that chunk continues.
[[nodiscard]] std::size_t finish(std::string_view text, const Carry& carry, std::string_view user)
{
    return carry.line +
           count_normal_lines_plain({text.data() + carry.line, text.size() - carry.line}, user);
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

// The bits of the bytes of v that are set, placed from bit at on.
[[nodiscard, gnu::always_inline]] inline Bits bits_of(__m128i v, int at)
{
    return static_cast<Bits>(static_cast<unsigned>(_mm_movemask_epi8(v))) << at;
}

// The bytes of v that are a NUL or a CR.
[[nodiscard, gnu::always_inline]] inline __m128i rare_bytes(__m128i v)
{
    return _mm_or_si128(_mm_cmpeq_epi8(v, _mm_setzero_si128()),
                        _mm_cmpeq_epi8(v, _mm_set1_epi8('\r')));
}

// The chunk at p with the instructions of every x86-64.
[[nodiscard, gnu::always_inline]] inline Chunk classify_sse2(const char* p)
{
    const __m128i newline = _mm_set1_epi8('\n');
    const __m128i colon = _mm_set1_epi8(':');
    const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    const __m128i v2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32));
    const __m128i v3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 48));
    const Bits newlines =
        bits_of(_mm_cmpeq_epi8(v0, newline), 0) | bits_of(_mm_cmpeq_epi8(v1, newline), 16) |
        bits_of(_mm_cmpeq_epi8(v2, newline), 32) | bits_of(_mm_cmpeq_epi8(v3, newline), 48);
    const Bits colons =
        bits_of(_mm_cmpeq_epi8(v0, colon), 0) | bits_of(_mm_cmpeq_epi8(v1, colon), 16) |
        bits_of(_mm_cmpeq_epi8(v2, colon), 32) | bits_of(_mm_cmpeq_epi8(v3, colon), 48);
    const __m128i rare = _mm_or_si128(_mm_or_si128(rare_bytes(v0), rare_bytes(v1)),
                                      _mm_or_si128(rare_bytes(v2), rare_bytes(v3)));
    return {newlines, colons, prefix_parity(newlines | colons), _mm_movemask_epi8(rare) != 0};
}

// The bits of the bytes of the 32-byte vectors low and high that are set.
[[nodiscard, gnu::always_inline, gnu::target("avx2")]] inline Bits bits_of(__m256i low,
                                                                           __m256i high)
{
    return static_cast<Bits>(static_cast<unsigned>(_mm256_movemask_epi8(low))) |
           static_cast<Bits>(static_cast<unsigned>(_mm256_movemask_epi8(high))) << 32;
}

// The bytes of v that are a NUL or a CR.
[[nodiscard, gnu::always_inline, gnu::target("avx2")]] inline __m256i rare_bytes(__m256i v)
{
    return _mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_setzero_si256()),
                           _mm256_cmpeq_epi8(v, _mm256_set1_epi8('\r')));
}

// The same with 32 bytes to an instruction, and the parity as the
// carry-less product with all ones.
[[nodiscard, gnu::always_inline, gnu::target("avx2,bmi,bmi2,pclmul")]] inline Chunk
classify_avx2(const char* p)
{
    const __m256i newline = _mm256_set1_epi8('\n');
    const __m256i colon = _mm256_set1_epi8(':');
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    const Bits newlines =
        bits_of(_mm256_cmpeq_epi8(low, newline), _mm256_cmpeq_epi8(high, newline));
    const Bits colons = bits_of(_mm256_cmpeq_epi8(low, colon), _mm256_cmpeq_epi8(high, colon));
    const __m256i rare = _mm256_or_si256(rare_bytes(low), rare_bytes(high));
    const __m128i product = _mm_clmulepi64_si128(
        _mm_cvtsi64_si128(static_cast<long long>(newlines | colons)), _mm_set1_epi8(-1), 0);
    return {newlines, colons, static_cast<Bits>(_mm_cvtsi128_si64(product)),
            _mm256_testz_si256(rare, rare) == 0};
}

std::size_t count_normal_lines_sse2(std::string_view text, std::string_view user)
{
    Carry carry;
    for (std::size_t base = 0; base + 64 <= text.size(); base += 64) {
        if (!chunk_is_normal(text, base, classify_sse2(text.data() + base), user, carry))
            break;
    }
    return finish(text, carry, user);
}

[[gnu::target("avx2,bmi,bmi2,pclmul")]] std::size_t count_normal_lines_avx2(std::string_view text,
                                                                            std::string_view user)
{
    Carry carry;
    for (std::size_t base = 0; base + 64 <= text.size(); base += 64) {
        if (!chunk_is_normal(text, base, classify_avx2(text.data() + base), user, carry))
            break;
    }
    return finish(text, carry, user);
}

bool runs_sse2()
{
    return true;
}

// Which parts of the vector registers the system saves for a program.
[[nodiscard, gnu::target("xsave")]] unsigned long long saved_state()
{
    return _xgetbv(0);
}

// The CPU is asked directly, three questions in all: in a virtual machine
// each costs a trip to the host, and the run on a small file is mostly
// starting up.
bool runs_avx2()
{
    unsigned eax = 0;
    unsigned ebx = 0;
    unsigned ecx = 0;
    unsigned edx = 0;
    if (__get_cpuid_max(0, nullptr) < 7)
        return false;
    __cpuid(1, eax, ebx, ecx, edx);
    // The AVX registers are there and the system keeps them.
    constexpr unsigned long long sse_and_avx = 0x6;
    if ((ecx & bit_PCLMUL) == 0 || (ecx & bit_OSXSAVE) == 0 || (ecx & bit_AVX) == 0 ||
        (saved_state() & sse_and_avx) != sse_and_avx)
        return false;
    __cpuid_count(7, 0, eax, ebx, ecx, edx);
    return (ebx & bit_AVX2) != 0 && (ebx & bit_BMI) != 0 && (ebx & bit_BMI2) != 0;
}

constexpr NormalLineScan scans[] = {
    {"sse2", count_normal_lines_sse2, runs_sse2},
    {"avx2", count_normal_lines_avx2, runs_avx2},
};

// The fastest scan this machine runs, chosen once as the program starts.
const auto chosen_scan = runs_avx2() ? count_normal_lines_avx2 : count_normal_lines_sse2;

}  // namespace

std::span<const NormalLineScan> normal_line_scans()
{
    return scans;
}

std::size_t count_normal_lines(std::string_view text, std::string_view user)
{
    return chosen_scan(text, user);
}

#else

std::span<const NormalLineScan> normal_line_scans()
{
    return {};
}

std::size_t count_normal_lines(std::string_view text, std::string_view user)
{
    return count_normal_lines_plain(text, user);
}

#endif
