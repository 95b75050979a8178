#include "write_pieces.h"

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdio>

bool write_pieces(int fd, std::span<iovec> pieces, const char* name)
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
        if (n <= 0) {
            std::perror(name);
            return false;
        }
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
