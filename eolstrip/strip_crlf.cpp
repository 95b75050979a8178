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

// For any CPU: text between carriage returns goes over in one copy; only the
// byte after each CR needs a look of its own.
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
        if (cr == nullptr) {
            std::memcpy(o, p, static_cast<size_t>(end - p));
            o += end - p;
            break;
        }
        std::memcpy(o, p, static_cast<size_t>(cr - p));
        o += cr - p;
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

// A vector loop converts from p towards end as far as whole steps of it go
// with the byte after each step still inside the input, so that it never has
// to hold a CR, and returns where it stopped; o is moved past its output.
// Each step may write up to twice its width from o on: the caller's room
// (the input's length and one) covers that, since the loops stop a full
// step short of the end.
using vector_loop = const char* (*)(const char* p, const char* end, char*& o);

// Settles a held CR by the bytes in front with the plain rule, runs the loop
// over the middle and gives the last bytes, with any CR that ends the block,
// to the plain rule again.
template <vector_loop loop>
size_t strip_with(std::string_view in, char* out, bool& held_cr)
{
    size_t head = 0;
    char* o = out;
    while (held_cr && head < in.size())
        o += strip_crlf_plain(in.substr(head++, 1), o, held_cr);
    const char* const end = in.data() + in.size();
    const char* const rest = loop(in.data() + head, end, o);
    o += strip_crlf_plain(std::string_view(rest, static_cast<size_t>(end - rest)), o, held_cr);
    return static_cast<size_t>(o - out);
}

// 16 or 32 bytes a step: the step goes out in one store, and for each CR LF
// in it the bytes after the CR go out once more, one byte further back each
// time, over the CR. Lines of tens of bytes meet at most one or two such
// pairs a step.
__attribute__((target("sse2"))) const char* sse2_loop(const char* p, const char* end, char*& o)
{
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    while (end - p >= 32) {
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
        auto pairs = static_cast<uint32_t>(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(here, cr), _mm_cmpeq_epi8(next, lf))));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o), here);
        ptrdiff_t dropped = 0;
        for (; pairs != 0; pairs &= pairs - 1) {
            const int at = __builtin_ctz(pairs);
            ++dropped;
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o + at + 1 - dropped),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at + 1)));
        }
        o += 16 - dropped;
        p += 16;
    }
    return p;
}

__attribute__((target("avx2"))) const char* avx2_loop(const char* p, const char* end, char*& o)
{
    const __m256i cr = _mm256_set1_epi8('\r');
    const __m256i lf = _mm256_set1_epi8('\n');
    while (end - p >= 64) {
        const __m256i here = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1));
        auto pairs = static_cast<uint32_t>(_mm256_movemask_epi8(
            _mm256_and_si256(_mm256_cmpeq_epi8(here, cr), _mm256_cmpeq_epi8(next, lf))));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(o), here);
        ptrdiff_t dropped = 0;
        for (; pairs != 0; pairs &= pairs - 1) {
            const int at = __builtin_ctz(pairs);
            ++dropped;
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + at + 1 - dropped),
                                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + at + 1)));
        }
        o += 32 - dropped;
        p += 32;
    }
    return p;
}

// 64 bytes a step: the bytes to keep are packed together in a register and
// go out in one store. The store into memory is the register form followed
// by a plain store, which some CPUs run far faster than a compressing store.
__attribute__((target("avx512f,avx512bw,avx512vbmi2,popcnt"))) const char*
avx512_loop(const char* p, const char* end, char*& o)
{
    const __m512i cr = _mm512_set1_epi8('\r');
    const __m512i lf = _mm512_set1_epi8('\n');
    while (end - p >= 65) {
        const __m512i here = _mm512_loadu_si512(p);
        const __m512i next = _mm512_loadu_si512(p + 1);
        const __mmask64 pairs =
            _mm512_mask_cmpeq_epi8_mask(_mm512_cmpeq_epi8_mask(here, cr), next, lf);
        _mm512_storeu_si512(o, _mm512_maskz_compress_epi8(~pairs, here));
        o += 64 - _mm_popcnt_u64(pairs);
        p += 64;
    }
    return p;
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
