// The line-end rule of the kit on one block: every CR immediately followed by
// LF is dropped and every other byte is copied as it is. Several kernels
// apply it, a portable loop and vector loops for the instruction sets of
// x86-64; all give the same bytes, and a program takes the fastest the CPU
// runs. A kernel sees only its block: a CR that ends one is kept, so a caller
// gives a kernel no CR whose next byte it has yet to read.

#pragma once

#include "kernels.h"

#include <cstddef>
#include <span>
#include <string_view>

// Converts in to out, which has room for in.size() bytes and is either
// in.data() (in place) or apart from in. Returns the number of bytes written.
using strip_function = size_t (*)(std::string_view in, char* out);

using StripKernel = Kernel<strip_function>;

// Every kernel built into the kit, as a table of kernels: the portable one,
// then the vector loops of x86-64.
[[nodiscard]] std::span<const StripKernel> strip_kernels();
