// Kernels as data: the ways a program has to do one job, each with the
// instructions it needs, in a table ordered slowest first. The program takes
// the fastest the CPU runs; tests and benchmarks run each entry that runs
// here (tests/support/kernels_run_here.h).

#pragma once

#include "cpu_features.h"

#include <cstring>
#include <span>

template <class Function>
struct Kernel {
    const char* name;
    Function function;
    cpu_feature needs;
};

// Whether this CPU runs the kernel (the CPU is asked on the first question).
template <class Function>
[[nodiscard]] bool runs_here(const Kernel<Function>& kernel)
{
    return cpu_runs(kernel.needs);
}

// The last entry of table that this CPU runs, or the first, which every
// table's definition holds to need no feature (first_needs_nothing).
template <class Function>
[[nodiscard]] const Kernel<Function>& fastest(std::span<const Kernel<Function>> table)
{
    size_t i = table.size() - 1;
    while (i > 0 && !runs_here(table[i]))
        --i;
    return table[i];
}

// Whether a table of kernels begins with one that every CPU runs, as fastest
// needs: for a static_assert beside the table.
template <class Function, size_t size>
[[nodiscard]] constexpr bool first_needs_nothing(const Kernel<Function> (&table)[size])
{
    return size > 0 && table[0].needs == cpu_feature::none;
}

// The function of the entry of table named name, if this CPU runs it, else
// nullptr: how a benchmark picks the kernel it times, with nothing that would
// load the C++ runtime.
template <class Function>
[[nodiscard]] Function kernel_named(std::span<const Kernel<Function>> table, const char* name)
{
    for (const Kernel<Function>& kernel : table) {
        if (std::strcmp(kernel.name, name) == 0 && runs_here(kernel))
            return kernel.function;
    }
    return nullptr;
}
