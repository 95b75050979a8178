// The AVX-512 loop of strip_pairs.h (acctkit_isa_sources).

#include "strip_pairs.h"

#include <immintrin.h>

// 64 bytes a step: the bytes to keep are packed together in a register and
// go out in one store. The register form of the compress and a plain store
// run far faster on some CPUs than a compressing store. A store ends where
// the next step starts, so it never meets bytes yet to be read.
void avx512_compress_loop(const char*& in, const char* end, char*& out)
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
