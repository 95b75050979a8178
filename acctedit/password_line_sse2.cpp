// The SSE2 instance of the loop in normal_line_chunks.h (acctkit_isa_sources):
// the vectors of every x86-64 CPU.

#include "normal_line_chunks.h"

#include <immintrin.h>

namespace {

struct Sse2 {
    using vec = __m128i;
    static constexpr int width = 16;

    static vec load(const char* p) { return _mm_loadu_si128(reinterpret_cast<const vec*>(p)); }
    static vec equal(vec v, char byte) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(byte)); }
    static ChunkBits bits(vec m) { return static_cast<unsigned>(_mm_movemask_epi8(m)); }
    static vec either(vec a, vec b) { return _mm_or_si128(a, b); }
    static bool any(vec m) { return _mm_movemask_epi8(m) != 0; }
};

}  // namespace

ChunksEnd sse2_normal_chunks(const char* text, std::size_t size, const char* user,
                             std::size_t user_size)
{
    return normal_chunks<Sse2>(text, size, user, user_size);
}
