// The vector loop of the fast scans for normal lines, written once over the
// vector width. Included only by the files that instantiate it,
// password_line_sse2.cpp and password_line_avx2.cpp, each built with its own
// instructions alone. Everything here is a template on the vector type or
// static, and nothing of the standard library is used, so that no instance
// shares code with the rest of the program.

#pragma once

#include "password_line.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

// The loop looks at 64 bytes at a time: one bit for each byte of a chunk,
// the first byte's in the lowest bit.
using ChunkBits = std::uint64_t;

// What the vector instructions find in a chunk.
struct Chunk {
    ChunkBits newlines;
    ChunkBits colons;
    ChunkBits crs;             // every CR; those of a CR LF are found from the newlines
    ChunkBits at_last;         // the bytes equal to the last byte of the user's name
    ChunkBits at_before_last;  // the bytes equal to the byte before it
    bool nul;                  // a NUL somewhere in it
};

// What one chunk leaves for the next, and for the look at a chunk that the
// bits cannot settle. No member initializers: a constructor would be code
// that both instances could share.
struct Carry {
    std::size_t line;      // where the line that the next chunk continues begins
    ChunkBits parity;      // all ones when that line's colon has been met
    ChunkBits separators;  // the chunk before's newlines and colons, high bit used
    ChunkBits at_last;     // its at_last and at_before_last, two high bits used
    ChunkBits at_before_last;
    ChunkBits crlfs;  // the CRs of a CR LF of every chunk before, or-ed
};

[[nodiscard, gnu::always_inline]] static inline std::size_t lowest_bit(ChunkBits bits)
{
    return static_cast<std::size_t>(__builtin_ctzll(bits));
}

// Returns true when the colon at colon ends the user's name: its line begins
// user_size bytes before it.
[[nodiscard]] static inline bool names_user_at(const char* p, std::size_t colon, const char* user,
                                               std::size_t user_size)
{
    return colon >= user_size && (colon == user_size || p[colon - user_size - 1] == '\n') &&
           std::memcmp(p + colon - user_size, user, user_size) == 0;
}

// A line that has gone on this far before a chunk may end in it longer than
// one read.
constexpr std::size_t long_line = line_size - 1 - 64;

// The closer look at a chunk whose bits call for one: the colons named end
// a name whose last bytes are those of the user's, and its first line may
// be longer than one read. Returns true when neither stops the scan. Rare
// in a password file, so it stands out of the loop, its state by value.
[[nodiscard, gnu::noinline]] static bool passes_closer_look(const char* p, std::size_t base,
                                                            std::size_t line, ChunkBits newlines,
                                                            ChunkBits named, const char* user,
                                                            std::size_t user_size)
{
    const std::size_t first_end = newlines != 0 ? base + lowest_bit(newlines) : base + 64;
    if (first_end - line >= line_size - 1)
        return false;
    for (; named != 0; named &= named - 1) {
        if (names_user_at(p, base + lowest_bit(named), user, user_size))
            return false;
    }
    return true;
}

// Bit i of the result is the parity of the bits of x at i and below.
[[nodiscard, gnu::always_inline]] static inline ChunkBits prefix_parity(ChunkBits x)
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
[[nodiscard, gnu::always_inline]] static inline bool
chunk_is_normal(const char* text, std::size_t base, const Chunk& chunk, const char* user,
                std::size_t user_size, Carry& carry)
{
    const ChunkBits newlines = chunk.newlines;
    const ChunkBits colons = chunk.colons;
    const ChunkBits separators = newlines | colons;
    const ChunkBits parity = prefix_parity(separators) ^ carry.parity;
    const ChunkBits before_newline =
        (newlines >> 1) | (text[base + 64] == '\n' ? ChunkBits{1} << 63 : 0);
    // Colons and newlines alternate, one colon in each line: a colon makes
    // the count odd, a newline even. Neither a colon nor a line end follows
    // a separator, so neither the name nor the hash is empty. Every CR is
    // that of a CR LF, so no hash ends in one: a CR elsewhere, or right
    // after a separator, rare as both are, is left to the plain scan.
    const ChunkBits follows_separator = (separators << 1) | (carry.separators >> 63);
    const ChunkBits bad = (separators & (colons ^ parity)) |
                          (follows_separator & (separators | chunk.crs)) |
                          (chunk.crs & ~before_newline);
    // The colons after the last two bytes of the user's name (the last one
    // for a name of one byte): their names may be the user's.
    const ChunkBits after_last = (chunk.at_last << 1) | (carry.at_last >> 63);
    const ChunkBits after_before_last =
        user_size < 2 ? ~ChunkBits{0} : (chunk.at_before_last << 2) | (carry.at_before_last >> 62);
    const ChunkBits named = colons & after_last & after_before_last;
    const ChunkBits look = bad | named | static_cast<ChunkBits>(chunk.nul) |
                           static_cast<ChunkBits>(base - carry.line >= long_line);
    if (look != 0 &&
        (bad != 0 || chunk.nul ||
         !passes_closer_look(text, base, carry.line, newlines, named, user, user_size)))
        return false;

    if (newlines != 0)
        carry.line = base + 64 - static_cast<std::size_t>(__builtin_clzll(newlines));
    carry.parity = 0 - (parity >> 63);
    carry.separators = separators;
    carry.crlfs |= chunk.crs;
    carry.at_last = chunk.at_last;
    carry.at_before_last = chunk.at_before_last;
    return true;
}

// The chunk at p, V::width bytes to an instruction. V gives: vec, width,
// load(p), equal(v, byte) (a vector of all ones where v holds byte), bits(m)
// (a bit for each byte of m that is set), either(a, b) and any(m) (whether
// some byte of m is set).
template <class V>
[[nodiscard, gnu::always_inline]] inline Chunk classify(const char* p, char last, char before_last)
{
    Chunk chunk{};
    typename V::vec nuls = V::equal(V::load(p), '\0');
    // Unrolled, so that each vector's bits go straight to their place and
    // the carry stays in registers.
#pragma GCC unroll 4
    for (int at = 0; at < 64; at += V::width) {
        const typename V::vec v = V::load(p + at);
        chunk.newlines |= V::bits(V::equal(v, '\n')) << at;
        chunk.colons |= V::bits(V::equal(v, ':')) << at;
        chunk.crs |= V::bits(V::equal(v, '\r')) << at;
        chunk.at_last |= V::bits(V::equal(v, last)) << at;
        chunk.at_before_last |= V::bits(V::equal(v, before_last)) << at;
        nuls = V::either(nuls, V::equal(v, '\0'));
    }
    chunk.nul = V::any(nuls);
    return chunk;
}

// The loop of sse2_normal_chunks and avx2_normal_chunks over vectors V.
template <class V>
[[nodiscard]] ChunksEnd normal_chunks(const char* text, std::size_t size, const char* user,
                                      std::size_t user_size)
{
    // The chunks are compared with the last byte of the name and the one
    // before it (the last again for a name of one byte).
    const char last = user_size == 0 ? '\n' : user[user_size - 1];
    const char before_last = user_size < 2 ? last : user[user_size - 2];
    // The text begins a line, as if a newline stood before it.
    Carry carry{0, 0, ChunkBits{1} << 63, 0, 0, 0};
    for (std::size_t base = 0; base + 64 < size; base += 64) {
        if (!chunk_is_normal(text, base, classify<V>(text + base, last, before_last), user,
                             user_size, carry))
            break;
    }
    return {carry.line, carry.crlfs != 0};
}
