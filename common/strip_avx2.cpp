// The AVX2 instance of the loop in strip_pairs.h (acctkit_isa_sources).

#include "strip_pairs.h"

#include <immintrin.h>

namespace {

struct Avx2 {
    using vec = __m256i;
    static constexpr ptrdiff_t width = 32;

    static vec load(const char* p) { return _mm256_loadu_si256(reinterpret_cast<const vec*>(p)); }
    static void store(char* o, vec v) { _mm256_storeu_si256(reinterpret_cast<vec*>(o), v); }
    static uint32_t pairs(vec here, vec next)
    {
        return static_cast<uint32_t>(_mm256_movemask_epi8(
            _mm256_and_si256(_mm256_cmpeq_epi8(here, _mm256_set1_epi8('\r')),
                             _mm256_cmpeq_epi8(next, _mm256_set1_epi8('\n')))));
    }
    static vec blend(vec a, vec b, const signed char* mask)
    {
        return _mm256_blendv_epi8(a, b, _mm256_loadu_si256(reinterpret_cast<const vec*>(mask)));
    }
};

}  // namespace

void avx2_pairs_loop(const char*& p, const char* end, char*& o)
{
    strip_pairs<Avx2>(p, end, o);
}
