#include "strip_crlf.h"

#include "cpu_features.h"
#include "strip_pairs.h"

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

// A vector loop of strip_pairs.h or the one below: it converts whole steps
// from p on and leaves the last bytes, and a CR held, to the plain rule.
using vector_loop = void (*)(const char*& p, const char* end, char*& o);

// Settles a held CR by the bytes in front with the plain rule, hands the
// rest to the loop, and ends with the plain rule again.
template <vector_loop loop>
size_t strip_with(std::string_view in, char* out, bool& held_cr)
{
    size_t head = 0;
    char* o = out;
    while (held_cr && head < in.size())
        o += strip_crlf_plain(in.substr(head++, 1), o, held_cr);
    const char* p = in.data() + head;
    const char* const end = in.data() + in.size();
    if (!held_cr)
        loop(p, end, o);
    o += strip_crlf_plain(std::string_view(p, static_cast<size_t>(end - p)), o, held_cr);
    return static_cast<size_t>(o - out);
}

struct Sse2 {
    using vec = __m128i;
    static constexpr ptrdiff_t width = 16;

    static vec load(const char* p) { return _mm_loadu_si128(reinterpret_cast<const vec*>(p)); }
    static void store(char* o, vec v) { _mm_storeu_si128(reinterpret_cast<vec*>(o), v); }
    static uint32_t pairs(vec here, vec next)
    {
        return static_cast<uint32_t>(_mm_movemask_epi8(_mm_and_si128(
            _mm_cmpeq_epi8(here, _mm_set1_epi8('\r')), _mm_cmpeq_epi8(next, _mm_set1_epi8('\n')))));
    }
    static vec blend(vec a, vec b, const signed char* mask)
    {
        const vec m = _mm_loadu_si128(reinterpret_cast<const vec*>(mask));
        return _mm_or_si128(_mm_and_si128(m, b), _mm_andnot_si128(m, a));
    }
};

// 64 bytes a step: the bytes to keep are packed together in a register and
// go out in one store. The store into memory is the register form followed
// by a plain store, which some CPUs run far faster than a compressing store.
// A store ends where the next step starts, so it never meets bytes yet to be
// read.
__attribute__((target("avx512f,avx512bw,avx512vbmi2,popcnt"))) void
avx512_loop(const char*& in, const char* end, char*& out)
{
    const __m512i cr = _mm512_set1_epi8('\r');
    const __m512i lf = _mm512_set1_epi8('\n');
    const char* p = in;
    char* o = out;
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
    in = p;
    out = o;
}

#endif

bool always()
{
    return true;
}

const StripKernel kernels[] = {
    {"plain", strip_crlf_plain, always},
    {"portable", strip_crlf_portable, always},
#if defined(__x86_64__)
    {"sse2", strip_with<sse2_pairs_loop>, always},
    {"avx2", strip_with<avx2_pairs_loop>, [] { return cpu_runs(cpu_feature::avx2); }},
    {"avx512vbmi2", strip_with<avx512_loop>, [] { return cpu_runs(cpu_feature::avx512_vbmi2); }},
#endif
};

}  // namespace

#if defined(__x86_64__)
void sse2_pairs_loop(const char*& p, const char* end, char*& o)
{
    strip_pairs<Sse2>(p, end, o);
}
#endif

std::span<const StripKernel> strip_kernels()
{
    return kernels;
}

strip_kernel fastest_strip_kernel()
{
    for (size_t i = std::size(kernels); i-- > 0;) {
        if (kernels[i].runs_here())
            return kernels[i].convert;
    }
    return strip_crlf_plain;
}
