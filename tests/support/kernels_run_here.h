#pragma once

// For tests and fuzz targets only, as its vector would load the C++ runtime
// library into a program.

#include "kernels.h"

#include <span>
#include <vector>

// The entries of table that this CPU runs, in its order: for the tests,
// which hold each one to the same rule.
template <class Function>
[[nodiscard]] std::vector<Kernel<Function>>
kernels_run_here(std::span<const Kernel<Function>> table)
{
    std::vector<Kernel<Function>> found;
    for (const Kernel<Function>& kernel : table) {
        if (runs_here(kernel))
            found.push_back(kernel);
    }
    return found;
}
