#pragma once

#include <sys/uio.h>

#include <span>

// Writes every byte of pieces, in their order, to fd with writev(2): in
// batches of at most IOV_MAX pieces, again after a short write and after a
// signal handler interrupts a call. The pieces are advanced in place past
// what went out. Returns true, or false after perror(name) with errno kept,
// the pieces then starting at the first byte not written; a write that takes
// nothing fails with ENOSPC.
[[nodiscard]] bool write_pieces(int fd, std::span<iovec> pieces, const char* name);
