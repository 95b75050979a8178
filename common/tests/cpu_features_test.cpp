#include "cpu_features.h"

#include <gtest/gtest.h>

#if defined(__x86_64__)

// The CPU is asked directly rather than through the compiler's CPU model, which
// costs more at start; both must give the same answer.
TEST(CpuRuns, AgreesWithTheCompilersCpuModel)
{
    __builtin_cpu_init();
    EXPECT_EQ(cpu_runs(cpu_feature::avx2), __builtin_cpu_supports("avx2") &&
                                               __builtin_cpu_supports("bmi") &&
                                               __builtin_cpu_supports("bmi2"));
    EXPECT_EQ(cpu_runs(cpu_feature::avx512_vbmi2), __builtin_cpu_supports("avx512bw") &&
                                                       __builtin_cpu_supports("avx512vbmi2") &&
                                                       __builtin_cpu_supports("popcnt"));
}

#endif
