#include "strip_crlf.h"

#include <cstdint>
#include <cstring>
#include <iterator>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

size_t strip_crlf_plain(std::string_view in, char* out, bool& held_cr)
{
    char* o = out;
    for (const char c : in) {
        if (held_cr && c != '\n')
            *o++ = '\r';
        held_cr = c == '\r';
        if (!held_cr)
            *o++ = c;
    }
    return static_cast<size_t>(o - out);
}

size_t flush_held_cr(char* out, bool& held_cr)
{
    if (!held_cr)
        return 0;
    held_cr = false;
    *out = '\r';
    return 1;
}

namespace {

// For any CPU: text between carriage returns moves over in one go; only the
// byte after each CR needs a look of its own. Converting in place, text in
// front of the first CR LF is already where it belongs.
size_t strip_crlf_portable(std::string_view in, char* out, bool& held_cr)
{
    const char* p = in.data();
    const char* const end = p + in.size();
    char* o = out;
    if (held_cr && p != end) {
        if (*p != '\n')
            *o++ = '\r';
        held_cr = false;
    }
    while (p != end) {
        const auto* cr =
            static_cast<const char*>(std::memchr(p, '\r', static_cast<size_t>(end - p)));
        const char* const stop = cr == nullptr ? end : cr;
        if (o != p)
            std::memmove(o, p, static_cast<size_t>(stop - p));
        o += stop - p;
        if (cr == nullptr)
            break;
        p = cr + 1;
        if (p == end) {
            held_cr = true;
            break;
        }
        if (*p != '\n')
            *o++ = '\r';
    }
    return static_cast<size_t>(o - out);
}

#if defined(__x86_64__)

// A vector loop converts the bytes from p to end, with o moved past its
// output and any CR that ends them left in held_cr; it is not entered with a
// CR held. Its steps need the byte after them inside the input, so the last
// bytes go through the plain rule. Each step may write up to twice its width
// from o on: the caller's room (the input's length and one) covers that.
//
// In place (o == p) nothing is stored until the first CR LF, so that text
// without one is only read. After it the output trails the input, and the
// loops take care that no store lands on input bytes they have yet to read.
using vector_loop = void (*)(const char* p, const char* end, char*& o, bool& held_cr);

// Settles a held CR by the bytes in front with the plain rule, then hands the
// rest to the loop.
template <vector_loop loop>
size_t strip_with(std::string_view in, char* out, bool& held_cr)
{
    size_t head = 0;
    char* o = out;
    while (held_cr && head < in.size())
        o += strip_crlf_plain(in.substr(head++, 1), o, held_cr);
    if (!held_cr)
        loop(in.data() + head, in.data() + in.size(), o, held_cr);
    return static_cast<size_t>(o - out);
}

// The last bytes of the input, at most max_tail of them, with the first
// width of them taken from a register: the stores of the loop may have gone
// over them where the output shares the input's memory.
template <size_t width, size_t max_tail>
void strip_tail(const char (&first)[width], const char* p, const char* end, char*& o, bool& held_cr)
{
    const auto size = static_cast<size_t>(end - p);
    char tail[max_tail];
    std::memcpy(tail, first, width);
    std::memcpy(tail + width, p + width, size - width);
    o += strip_crlf_plain(std::string_view(tail, size), o, held_cr);
}

// 16 or 32 bytes a step: the step goes out in one store, and for each CR LF
// in it the bytes after the CR go out once more, one byte further back each
// time, over the CR. Lines of tens of bytes meet at most one or two such
// pairs a step. Those later stores reach into the next step's bytes, so each
// step loads the next one's before it stores, and takes the bytes after a CR
// LF from a copy of both steps.
__attribute__((target("sse2"))) void sse2_loop(const char* p, const char* end, char*& o,
                                               bool& held_cr)
{
    constexpr ptrdiff_t width = 16;
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    if (o == p) {
        const char* const start = p;
        while (end - p > 2 * width) {
            const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
            if (_mm_movemask_epi8(
                    _mm_and_si128(_mm_cmpeq_epi8(here, cr), _mm_cmpeq_epi8(next, lf))) != 0)
                break;
            p += width;
        }
        o += p - start;
    }
    if (end - p <= 2 * width) {
        o += strip_crlf_plain(std::string_view(p, static_cast<size_t>(end - p)), o, held_cr);
        return;
    }
    __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
    alignas(16) char both[2 * width];
    while (end - p > 2 * width) {
        const __m128i ahead = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + width));
        const __m128i ahead_next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + width + 1));
        auto pairs = static_cast<uint32_t>(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(here, cr), _mm_cmpeq_epi8(next, lf))));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o), here);
        ptrdiff_t dropped = 0;
        if (pairs != 0) {
            _mm_store_si128(reinterpret_cast<__m128i*>(both), here);
            _mm_store_si128(reinterpret_cast<__m128i*>(both + width), ahead);
        }
        for (; pairs != 0; pairs &= pairs - 1) {
            const int at = __builtin_ctz(pairs);
            ++dropped;
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o + at + 1 - dropped),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(both + at + 1)));
        }
        o += width - dropped;
        p += width;
        here = ahead;
        next = ahead_next;
    }
    char first[width];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(first), here);
    strip_tail<width, 2 * width>(first, p, end, o, held_cr);
}

__attribute__((target("avx2"))) void avx2_loop(const char* p, const char* end, char*& o,
                                               bool& held_cr)
{
    constexpr ptrdiff_t width = 32;
    const __m256i cr = _mm256_set1_epi8('\r');
    const __m256i lf = _mm256_set1_epi8('\n');
    if (o == p) {
        const char* const start = p;
        while (end - p > 2 * width) {
            const __m256i here = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
            const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1));
            if (_mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(here, cr),
                                                      _mm256_cmpeq_epi8(next, lf))) != 0)
                break;
            p += width;
        }
        o += p - start;
    }
    if (end - p <= 2 * width) {
        o += strip_crlf_plain(std::string_view(p, static_cast<size_t>(end - p)), o, held_cr);
        return;
    }
    __m256i here = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1));
    alignas(32) char both[2 * width];
    while (end - p > 2 * width) {
        const __m256i ahead = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + width));
        const __m256i ahead_next =
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + width + 1));
        auto pairs = static_cast<uint32_t>(_mm256_movemask_epi8(
            _mm256_and_si256(_mm256_cmpeq_epi8(here, cr), _mm256_cmpeq_epi8(next, lf))));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(o), here);
        ptrdiff_t dropped = 0;
        if (pairs != 0) {
            _mm256_store_si256(reinterpret_cast<__m256i*>(both), here);
            _mm256_store_si256(reinterpret_cast<__m256i*>(both + width), ahead);
        }
        for (; pairs != 0; pairs &= pairs - 1) {
            const int at = __builtin_ctz(pairs);
            ++dropped;
            _mm256_storeu_si256(
                reinterpret_cast<__m256i*>(o + at + 1 - dropped),
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(both + at + 1)));
        }
        o += width - dropped;
        p += width;
        here = ahead;
        next = ahead_next;
    }
    char first[width];
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(first), here);
    strip_tail<width, 2 * width>(first, p, end, o, held_cr);
}

// 64 bytes a step: the bytes to keep are packed together in a register and
// go out in one store. The store into memory is the register form followed
// by a plain store, which some CPUs run far faster than a compressing store.
// A store ends where the next step starts, so it never meets bytes yet to be
// read.
__attribute__((target("avx512f,avx512bw,avx512vbmi2,popcnt"))) void
avx512_loop(const char* p, const char* end, char*& o, bool& held_cr)
{
    const __m512i cr = _mm512_set1_epi8('\r');
    const __m512i lf = _mm512_set1_epi8('\n');
    if (o == p) {
        const char* const start = p;
        while (end - p >= 65) {
            if (_mm512_mask_cmpeq_epi8_mask(_mm512_cmpeq_epi8_mask(_mm512_loadu_si512(p), cr),
                                            _mm512_loadu_si512(p + 1), lf) != 0)
                break;
            p += 64;
        }
        o += p - start;
    }
    while (end - p >= 65) {
        const __m512i here = _mm512_loadu_si512(p);
        const __m512i next = _mm512_loadu_si512(p + 1);
        const __mmask64 pairs =
            _mm512_mask_cmpeq_epi8_mask(_mm512_cmpeq_epi8_mask(here, cr), next, lf);
        _mm512_storeu_si512(o, _mm512_maskz_compress_epi8(~pairs, here));
        o += 64 - _mm_popcnt_u64(pairs);
        p += 64;
    }
    o += strip_crlf_plain(std::string_view(p, static_cast<size_t>(end - p)), o, held_cr);
}

// Whether the CPU and the operating system run these instructions. Called
// while the program starts, before the library's own start-up has surely
// run, hence the explicit init.
bool cpu_runs(bool (*check)())
{
    __builtin_cpu_init();
    return check();
}

#endif

const StripKernel kernels[] = {
    {"plain", strip_crlf_plain, true},
    {"portable", strip_crlf_portable, true},
#if defined(__x86_64__)
    {"sse2", strip_with<sse2_loop>,
     cpu_runs([]() -> bool { return __builtin_cpu_supports("sse2"); })},
    {"avx2", strip_with<avx2_loop>,
     cpu_runs([]() -> bool { return __builtin_cpu_supports("avx2"); })},
    {"avx512vbmi2", strip_with<avx512_loop>, cpu_runs([]() -> bool {
         return __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi2") &&
                __builtin_cpu_supports("popcnt");
     })},
#endif
};

}  // namespace

std::span<const StripKernel> strip_kernels()
{
    return kernels;
}

strip_kernel fastest_strip_kernel()
{
    for (size_t i = std::size(kernels); i-- > 0;) {
        if (kernels[i].runs_here)
            return kernels[i].convert;
    }
    return strip_crlf_plain;
}
