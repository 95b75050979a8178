// What the CPU runs of the instruction sets the vector loops are built for, asked once.

#include "cpu_features.h"

#if defined(__x86_64__)

#include <cpuid.h>
#include <immintrin.h>

namespace {

constexpr unsigned known = 1U << 0;
constexpr unsigned has_avx2 = 1U << 1;
constexpr unsigned has_avx512_vbmi2 = 1U << 2;

// What the CPU said, with the known bit once it has been asked; the programs
// run on one thread, so a plain variable does.
unsigned answers = 0;

// Which parts of the vector registers the system saves for a program.
[[nodiscard, gnu::target("xsave")]] unsigned long long saved_state()
{
    return _xgetbv(0);
}

unsigned ask_cpu()
{
    unsigned found = known;
    unsigned eax = 0;
    unsigned ebx = 0;
    unsigned ecx = 0;
    unsigned edx = 0;
    if (__get_cpuid_max(0, nullptr) < 7)
        return found;
    __cpuid(1, eax, ebx, ecx, edx);
    if ((ecx & bit_OSXSAVE) == 0 || (ecx & bit_AVX) == 0)
        return found;
    const bool popcnt = (ecx & bit_POPCNT) != 0;
    constexpr unsigned long long sse_and_avx = 0x6;
    constexpr unsigned long long avx512_state = 0xe6;  // with the opmask and upper ZMM parts
    const unsigned long long saved = saved_state();
    __cpuid_count(7, 0, eax, ebx, ecx, edx);
    if ((saved & sse_and_avx) == sse_and_avx && (ebx & bit_AVX2) != 0 && (ebx & bit_BMI) != 0 &&
        (ebx & bit_BMI2) != 0)
        found |= has_avx2;
    if ((saved & avx512_state) == avx512_state && (ebx & bit_AVX512F) != 0 &&
        (ebx & bit_AVX512BW) != 0 && (ecx & bit_AVX512VBMI2) != 0 && popcnt)
        found |= has_avx512_vbmi2;
    return found;
}

}  // namespace

bool cpu_runs(cpu_feature feature)
{
    if ((answers & known) == 0)
        answers = ask_cpu();
    switch (feature) {
    case cpu_feature::none:
        return true;
    case cpu_feature::avx2:
        return (answers & has_avx2) != 0;
    case cpu_feature::avx512_vbmi2:
        return (answers & has_avx512_vbmi2) != 0;
    }
    return false;
}

#else

bool cpu_runs(cpu_feature feature)
{
    return feature == cpu_feature::none;
}

#endif
