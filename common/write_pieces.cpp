// The one loop that writes a list of pieces, and the list of what waits to go out.

#include "write_pieces.h"

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstring>

bool write_pieces(int fd, std::span<iovec> pieces)
{
    size_t first = 0;
    for (;;) {
        // Empty pieces are passed over, so that a call never writes nothing.
        while (first < pieces.size() && pieces[first].iov_len == 0)
            ++first;
        if (first == pieces.size())
            return true;
        const size_t count = pieces.size() - first < IOV_MAX ? pieces.size() - first : IOV_MAX;
        const ssize_t n = writev(fd, &pieces[first], static_cast<int>(count));
        if (n < 0 && errno == EINTR)
            continue;
        // A write that takes nothing while bytes remain would be tried for
        // ever; it is taken as a full device, as the call gives no reason.
        if (n == 0)
            errno = ENOSPC;
        if (n <= 0)
            return false;
        for (auto left = static_cast<size_t>(n); left > 0; ++first) {
            iovec& piece = pieces[first];
            const size_t part = left < piece.iov_len ? left : piece.iov_len;
            piece.iov_base = static_cast<char*>(piece.iov_base) + part;
            piece.iov_len -= part;
            left -= part;
            if (piece.iov_len > 0)
                break;
        }
    }
}

bool WriteList::write_front(int fd, std::size_t size)
{
    if (size > waiting) {
        errno = EINVAL;
        return false;
    }
    if (size == 0)
        return true;
    std::size_t front = 0;
    std::size_t covered = 0;
    while (covered < size)
        covered += pieces[front++].iov_len;
    // The last piece written is cut at size for the write, which leaves it
    // at the cut.
    iovec& last = pieces[front - 1];
    const std::size_t rest = covered - size;
    last.iov_len -= rest;
    if (!write_pieces(fd, {pieces, front}))
        return false;
    last.iov_len = rest;
    const std::size_t gone = rest > 0 ? front - 1 : front;
    count -= gone;
    std::memmove(pieces, pieces + gone, count * sizeof *pieces);
    waiting -= size;
    return true;
}
