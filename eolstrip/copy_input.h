#pragma once

#include "strip_crlf.h"

#include <cstddef>

// The most read from the input at a time; the memory used stays the same
// whatever the size of the input.
constexpr size_t copy_block_size = size_t{256} * 1024;

// Copies everything that can be read from in_fd to out_fd, dropping the CR of
// every CR LF pair, with strip converting each block. What a read brings goes
// out before the next read, but for a CR at its end, which waits for the byte
// after it. With input_is_file (in_fd a regular file, whose reads never wait),
// the output goes out instead in writes of copy_block_size bytes but for the
// last, each read asking for what the next write still lacks. Returns true
// when the input has ended and all of it is written. Otherwise returns false
// after perror with out_name for a failed write, or with "stdin" for a failed
// read, after which every byte read until then is written converted, a CR at
// its end as it is. out_fd stays open in every case.
[[nodiscard]] bool copy_stripping_crlf(int in_fd, int out_fd, const char* out_name,
                                       strip_kernel strip, bool input_is_file);
