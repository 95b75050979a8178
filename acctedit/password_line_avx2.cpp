// The AVX2 instance of the loop in normal_line_chunks.h (acctkit_isa_sources).

#include "normal_line_chunks.h"

#include <immintrin.h>

namespace {

struct Avx2 {
    using vec = __m256i;
    static constexpr int width = 32;

    static vec load(const char* p) { return _mm256_loadu_si256(reinterpret_cast<const vec*>(p)); }
    static vec equal(vec v, char byte) { return _mm256_cmpeq_epi8(v, _mm256_set1_epi8(byte)); }
    static ChunkBits bits(vec m) { return static_cast<unsigned>(_mm256_movemask_epi8(m)); }
    static vec either(vec a, vec b) { return _mm256_or_si256(a, b); }
    static bool any(vec m) { return _mm256_testz_si256(m, m) == 0; }
};

}  // namespace

ChunksEnd avx2_normal_chunks(const char* text, std::size_t size, const char* user,
                             std::size_t user_size)
{
    return normal_chunks<Avx2>(text, size, user, user_size);
}
