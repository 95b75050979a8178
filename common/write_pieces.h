// The one loop that writes a list of pieces, and the list of what waits to go out.

#pragma once

#include <sys/uio.h>

#include <cerrno>
#include <climits>
#include <cstddef>
#include <span>

// Writes every byte of pieces, in their order, to fd with writev(2): in
// batches of at most IOV_MAX pieces, again after a short write and after a
// signal handler interrupts a call. The pieces are advanced in place past
// what went out. Returns true, or false with errno set, the pieces then
// starting at the first byte not written; a write that takes nothing fails
// with ENOSPC. The caller, which knows the file, reports it.
[[nodiscard]] bool write_pieces(int fd, std::span<iovec> pieces);

// The output that waits to go out: pieces of memory in the order they go
// out, at most capacity of them, which the list points at and does not own.
// One list for the kit, so that each program keeps only its buffers.
struct WriteList {
    static constexpr std::size_t capacity = IOV_MAX;

    // Not cleared, as only pieces below count are read: a list defined
    // without an initializer costs no time to set up whatever its capacity.
    iovec pieces[capacity];
    std::size_t count = 0;
    std::size_t waiting = 0;  // the bytes of the pieces

    // Adds the size bytes at at behind what waits, as part of the last piece
    // when they follow it in memory. Returns false with errno ENOBUFS, adding
    // nothing, when they would take a piece beyond capacity.
    [[nodiscard]] bool add(const char* at, std::size_t size);

    // Writes the first size bytes of what waits to fd through write_pieces
    // and drops them. Returns true, or false with errno set, what waits then
    // being of no use: EINVAL when size is more than waits.
    [[nodiscard]] bool write_front(int fd, std::size_t size);

    [[nodiscard]] std::size_t size() const { return count; }

    // Drops every piece, written or not.
    void clear()
    {
        count = 0;
        waiting = 0;
    }
};

inline bool WriteList::add(const char* at, std::size_t size)
{
    if (size == 0)
        return true;
    if (count > 0) {
        iovec& last = pieces[count - 1];
        if (static_cast<const char*>(last.iov_base) + last.iov_len == at) {
            last.iov_len += size;
            waiting += size;
            return true;
        }
    }
    if (count == capacity) {
        errno = ENOBUFS;
        return false;
    }
    pieces[count++] = iovec{const_cast<char*>(at), size};  // writev only reads them
    waiting += size;
    return true;
}
