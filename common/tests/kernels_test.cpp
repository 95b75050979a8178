#include "kernels_run_here.h"

#include <gtest/gtest.h>

#include <span>

namespace {

int first()
{
    return 1;
}
int second()
{
    return 2;
}
int third()
{
    return 3;
}

const Kernel<int (*)()> table[] = {
    {"portable", first, cpu_feature::none},
    {"avx2", second, cpu_feature::avx2},
    {"avx512vbmi2", third, cpu_feature::avx512_vbmi2},
};

// The pick is the last entry the CPU runs, and the entries for the tests are
// those it runs, in the table's order: never one whose instructions it lacks.
TEST(Kernels, TheFastestIsTheLastEntryTheCpuRuns)
{
    const std::span<const Kernel<int (*)()>> all = table;
    const Kernel<int (*)()>& pick = fastest(all);
    const auto here = kernels_run_here(all);
    ASSERT_FALSE(here.empty());
    EXPECT_STREQ(here.front().name, "portable");
    EXPECT_STREQ(pick.name, here.back().name);
    size_t next = 0;
    for (const auto& kernel : all) {
        if (cpu_runs(kernel.needs)) {
            EXPECT_STREQ(here.at(next++).name, kernel.name);
        }
    }
    EXPECT_EQ(next, here.size());
    EXPECT_EQ(pick.function(), here.back().function());
}

TEST(Kernels, NoneIsRunEverywhere)
{
    EXPECT_TRUE(cpu_runs(cpu_feature::none));
}

}  // namespace
