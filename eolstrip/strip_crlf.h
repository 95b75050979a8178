#pragma once

// The line-end rule of eolstrip, applied one block at a time: every CR
// immediately followed by LF is dropped and every other byte is copied as it
// is. A CR that ends a block cannot be decided until the next block is seen,
// so it travels between calls in held_cr.
//
// Several kernels apply the rule, from the plain per-byte loop to vector
// loops for the instruction sets of x86-64; all give the same bytes. The
// program takes the fastest one that the CPU runs.

#include <cstddef>
#include <span>
#include <string_view>

// Converts one block; out must have room for in.size() + 1 bytes, all of
// which the kernel may overwrite. The block may also be converted in place:
// out at in.data(), or one byte before it with a CR held, the room then being
// the block and the byte before it. Returns the number of bytes of output at
// the start of out. A CR at the end of in is not written but left in held_cr;
// a CR held from the block before is written first unless in begins with LF.
// An empty block leaves held_cr as it was.
using strip_kernel = size_t (*)(std::string_view in, char* out, bool& held_cr);

// The rule said byte by byte: the reference the other kernels are held to.
[[nodiscard]] size_t strip_crlf_plain(std::string_view in, char* out, bool& held_cr);

struct StripKernel {
    const char* name;
    strip_kernel convert;
    bool (*runs_here)();  // whether this CPU has the instructions the kernel uses
};

// Every kernel built into the program, simplest first, with whether this CPU
// runs it (the CPU is asked on the first such question).
[[nodiscard]] std::span<const StripKernel> strip_kernels();

// The fastest kernel that this CPU runs.
[[nodiscard]] strip_kernel fastest_strip_kernel();

// Ends the input: writes the CR still held, if any, to out (room for one byte)
// and clears held_cr. Returns the number of bytes written, 0 or 1.
[[nodiscard]] size_t flush_held_cr(char* out, bool& held_cr);
