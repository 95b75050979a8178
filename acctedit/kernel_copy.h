#pragma once

#include <sys/types.h>

#include <cstddef>

// Appends size bytes that stand at offset in the file open as in to the file
// open as out, copied inside the kernel as cp copies. Returns 1 when done; 0
// when the kernel cannot copy between these two files and nothing was
// written; -1 with errno set when the copy failed part way or at once.
[[nodiscard]] int copy_in_kernel(int in, off_t offset, int out, std::size_t size);
