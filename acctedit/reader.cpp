// The reader of the password file, in pieces as one read of a line would take them.

#include "reader.h"

#include "file_names.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

constexpr std::size_t longest_piece = line_size - 1;

// Whether the next piece may not be wholly in the reader yet: a full piece
// and the one byte after it, which tells whether a CR that ends the piece is
// that of a CR LF.
[[nodiscard]] bool needs_more(const Reader& reader)
{
    return !reader.at_end && reader.end - reader.begin <= longest_piece;
}

}  // namespace

bool fill(Reader& reader, Writer& writer)
{
    if (!needs_more(reader))
        return true;
    if (!flush(writer))
        return false;
    // Less than a piece is left, which the margin holds.
    const std::size_t unread_size = reader.end - reader.begin;
    std::memmove(reader.data + Reader::margin - unread_size, reader.data + reader.begin,
                 unread_size);
    reader.begin = Reader::margin - unread_size;
    reader.end = Reader::margin;
    // A pipe or a network file system may hand out less than asked: where a
    // read ends must never decide where a line does.
    while (needs_more(reader)) {
        const ssize_t n = read(reader.fd, reader.data + reader.end, reader.capacity - reader.end);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            std::perror(passwd_name);
            return false;
        }
        reader.at_end = n == 0;
        reader.end += static_cast<std::size_t>(n);
    }
    return true;
}

std::string_view unread(const Reader& reader)
{
    return {reader.data + reader.begin, reader.end - reader.begin};
}

void skip(Reader& reader, std::size_t size)
{
    const std::size_t left = reader.end - reader.begin;
    reader.begin += size < left ? size : left;
}

int next_piece(Reader& reader, Writer& writer, std::string_view& text)
{
    if (!fill(reader, writer))
        return -1;
    char* start = reader.data + reader.begin;
    const std::size_t left = reader.end - reader.begin;
    if (left == 0)
        return 0;
    const std::size_t limit = left < longest_piece ? left : longest_piece;
    const void* newline = std::memchr(start, '\n', limit);
    std::size_t size = newline != nullptr
                           ? static_cast<std::size_t>(static_cast<const char*>(newline) - start) + 1
                           : limit;

    // What the line says ends at a NUL, as it would for a C string.
    const void* nul = std::memchr(start, '\0', size);
    std::size_t length =
        nul != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nul) - start) : size;
    if (length >= 2 && start[length - 2] == '\r' && start[length - 1] == '\n') {
        start[length - 2] = '\n';
        --length;
    } else if (newline == nullptr && size == longest_piece && start[size - 1] == '\r' &&
               size < left && start[size] == '\n') {
        // The LF of this CR LF is the first byte after a full piece: the
        // line ends here, whatever a NUL cut from what it says.
        if (length == size)
            start[length - 1] = '\n';
        ++size;
    }
    text = {start, length};
    reader.begin += size;
    return 1;
}
