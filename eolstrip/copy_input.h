#pragma once

#include <cstddef>

// The most read from the input at a time; the memory used stays the same
// whatever the size of the input.
constexpr size_t copy_block_size = size_t{256} * 1024;

// Copies everything that can be read from in_fd to out_fd, dropping the CR of
// every CR LF pair. The output goes out with writev(2) in writes that end on
// multiples of copy_block_size in the file (the rest waits for the next
// block; only very many short reads send it sooner) and ends with what is
// left. Returns true when the input has ended and all of it is written;
// otherwise false after perror with "stdin" for a failed read or with
// out_name for a failed write, what was converted before a failed read
// written all the same. out_fd stays open in every case.
[[nodiscard]] bool copy_stripping_crlf(int in_fd, int out_fd, const char* out_name);
