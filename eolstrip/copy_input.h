#pragma once

#include <cstddef>
#include <cstdio>

// The most read from the input at a time; the memory used stays the same
// whatever the size of the input.
constexpr size_t copy_block_size = size_t{256} * 1024;

// Copies everything that can be read from in_fd to out, dropping the CR of
// every CR LF pair, and flushes out. Returns 0, or -1 after perror with
// "stdin" for a failed read or with out_name for a failed write or flush;
// out stays open in every case.
[[nodiscard]] int copy_stripping_crlf(int in_fd, FILE* out, const char* out_name);
