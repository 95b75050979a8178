// The kit's CR LF rule on a block: the portable and SSE2 loops and the table of all.

#include "strip_crlf.h"

#include "strip_pairs.h"

#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// For any CPU: text between carriage returns moves over in one go; only the
// byte after each CR needs a look of its own. In place, text before the
// first CR LF stays put.
size_t strip_crlf_portable(std::string_view in, char* out)
{
    const char* p = in.data();
    const char* const end = p + in.size();
    char* o = out;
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
        if (p == end || *p != '\n')
            *o++ = '\r';
    }
    return static_cast<size_t>(o - out);
}

#if defined(__x86_64__)

// A vector loop converts whole steps and leaves the last bytes, fewer than a
// step, to the portable loop.
template <vector_loop loop>
size_t strip_with(std::string_view in, char* out)
{
    const char* p = in.data();
    const char* const end = p + in.size();
    char* o = out;
    loop(p, end, o);
    const std::string_view rest(p, static_cast<size_t>(end - p));
    return static_cast<size_t>(o - out) + strip_crlf_portable(rest, o);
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

#endif

// SSE2 is in every x86-64 CPU, so its loop needs no feature there.
constexpr StripKernel kernels[] = {
    {"portable", strip_crlf_portable, cpu_feature::none},
#if defined(__x86_64__)
    {"sse2", strip_with<sse2_pairs_loop>, cpu_feature::none},
    {"avx2", strip_with<avx2_pairs_loop>, cpu_feature::avx2},
    {"avx512vbmi2", strip_with<avx512_compress_loop>, cpu_feature::avx512_vbmi2},
#endif
};
static_assert(first_needs_nothing(kernels));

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
