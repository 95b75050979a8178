// eolstrip's copy of standard input into OUTFILE, CR LF turned into LF.

#pragma once

#include "strip_crlf.h"

#include <cstddef>

// The most read from the input at a time; the memory used stays the same
// whatever the size of the input.
constexpr size_t copy_block_size = size_t{256} * 1024;

// Copies in_fd to out_fd through strip, dropping the CR of every CR LF: what
// a read brings goes out before the next (a CR at its end waits), or, from a
// regular file, in whole copy_block_size writes. Returns false after perror
// (out_name or "stdin"), all read until then written; out_fd stays open.
[[nodiscard]] bool copy_stripping_crlf(int in_fd, int out_fd, const char* out_name,
                                       strip_function strip, bool input_is_file);
