// The vector loops of strip_crlf.cpp, and the one for SSE2 and AVX2 written
// once over the vector width. The AVX2 and AVX-512 loops are each in the file
// of their instruction set (strip_avx2.cpp, strip_avx512.cpp); they use
// nothing of the standard library, so that no code built with those
// instructions is shared with another file.

#pragma once

#include <cstddef>
#include <cstdint>

// Converts the bytes from p on in whole steps while the loads of a step stay
// before end, moving p past them and o past their output. Each step
// stores whole vectors at o, which never runs ahead of p; in place (o == p)
// nothing is stored before the first CR LF. A CR that ends a step is settled
// by the byte after it.
using vector_loop = void (*)(const char*& p, const char* end, char*& o);
void sse2_pairs_loop(const char*& p, const char* end, char*& o);
void avx2_pairs_loop(const char*& p, const char* end, char*& o);
void avx512_compress_loop(const char*& p, const char* end, char*& o);

// The blend masks of the loop: byte i is all ones from index 64 on. The mask
// for "position j >= x" of a vector is read at 64 - x.
struct BlendMasks {
    signed char bytes[128];
};

constexpr BlendMasks make_blend_masks()
{
    BlendMasks masks{};
    for (size_t i = 64; i < sizeof masks.bytes; ++i)
        masks.bytes[i] = -1;
    return masks;
}

inline constexpr BlendMasks blend_masks = make_blend_masks();

// A step is two vectors of V::width bytes. Its loads come first, those at p,
// p + 1 and p + 2 for each vector, and then its two stores at o, which never
// runs ahead of p, so that no store lands on a byte the step or the next one
// has yet to read. A step without a CR LF is stored as it is; one with one or
// two is built from the shifted loads by blends, and one with more half by
// half the same way, the rare half with three or more byte by byte.
//
// V gives: vec, width, load(p), pairs(here, next) (a bit for each byte of
// here that is a CR before LF), blend(a, b, mask) (b where mask is set) and
// store(o, v).
template <class V>
void strip_pairs(const char*& in, const char* const end, char*& out)
{
    const char* p = in;
    using vec = typename V::vec;
    constexpr ptrdiff_t width = V::width;
    constexpr ptrdiff_t step = 2 * width;
    // Read through a pointer the compiler cannot follow, so that it keeps the
    // masks a table rather than turning each read into compares.
    const signed char* volatile hidden = blend_masks.bytes;
    const signed char* const masks = hidden + 64;
    // A local output pointer: one behind a reference could be changed by any
    // store, and would be reloaded after each.
    char* o = out;
    if (o == p) {
        const char* const start = p;
        while (end - p >= step + 2 && (V::pairs(V::load(p), V::load(p + 1)) |
                                       V::pairs(V::load(p + width), V::load(p + width + 1))) == 0)
            p += step;
        o += p - start;
    }
    // The output of one half of a step: its bytes h0 without those of pairs.
    auto half = [masks](const char* bytes, uint64_t pairs, vec h0, vec h1, vec h2, char*& to) {
        if (pairs == 0) {
            V::store(to, h0);
            to += width;
            return;
        }
        const int x = __builtin_ctzll(pairs);
        const uint64_t rest = pairs & (pairs - 1);
        if (rest == 0) {
            V::store(to, V::blend(h0, h1, masks - x));
            to += width - 1;
        } else if ((rest & (rest - 1)) == 0) {
            const int y = __builtin_ctzll(rest);
            V::store(to, V::blend(V::blend(h0, h1, masks - x), h2, masks - (y - 1)));
            to += width - 2;
        } else {
            for (ptrdiff_t i = 0; i < width; ++i) {
                *to = bytes[i];
                to += static_cast<ptrdiff_t>(((pairs >> i) & 1) ^ 1);
            }
        }
    };
    while (end - p >= step + 2) {
        const vec a0 = V::load(p);
        const vec a1 = V::load(p + 1);
        const vec a2 = V::load(p + 2);
        const vec b0 = V::load(p + width);
        const vec b1 = V::load(p + width + 1);
        const vec b2 = V::load(p + width + 2);
        const uint64_t low = V::pairs(a0, a1);
        const uint64_t high = V::pairs(b0, b1);
        const uint64_t pairs = low | high << width;
        if (pairs == 0) {
            V::store(o, a0);
            V::store(o + width, b0);
            o += step;
        } else if (const uint64_t rest = pairs & (pairs - 1); (rest & (rest - 1)) == 0) {
            // One or two pairs: each vector is blended at the same places.
            const int x = __builtin_ctzll(pairs);
            const int y = rest == 0 ? static_cast<int>(step) + 1 : __builtin_ctzll(rest);
            V::store(o, V::blend(V::blend(a0, a1, masks - x), a2, masks - (y - 1)));
            V::store(o + width,
                     V::blend(V::blend(b0, b1, masks + width - x), b2, masks + width - (y - 1)));
            o += step - (rest == 0 ? 1 : 2);
        } else {
            half(p, low, a0, a1, a2, o);
            half(p + width, high, b0, b1, b2, o);
        }
        p += step;
    }
    in = p;
    out = o;
}
