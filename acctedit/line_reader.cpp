#include "line_reader.h"

#include "password_line.h"

#include <cerrno>
#include <cstring>

namespace {

constexpr std::size_t longest_piece = line_size - 1;

// Where the first NUL of the block at or after from stands, or its end.
// Found once for the whole block, as NULs hardly ever come.
std::size_t find_nul(const LineReader& reader, std::size_t from)
{
    const void* nul = std::memchr(reader.data + from, '\0', reader.end - from);
    return nul != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nul) - reader.data)
                          : reader.end;
}

}  // namespace

LineReader start_reading(std::FILE* in, char* data, std::size_t capacity)
{
    LineReader reader;
    reader.in = in;
    reader.data = data;
    reader.capacity = capacity;
    return reader;
}

bool needs_refill(const LineReader& reader)
{
    // A full piece and the one byte after it, which tells whether a CR that
    // ends the piece is that of a CR LF.
    return !reader.at_end && reader.end - reader.begin <= longest_piece;
}

void refill(LineReader& reader)
{
    const std::size_t kept = reader.end - reader.begin;
    reader.origin += static_cast<off_t>(reader.begin);
    std::memmove(reader.data, reader.data + reader.begin, kept);
    reader.begin = 0;
    reader.end = kept;
    const std::size_t wanted = reader.capacity - kept;
    const std::size_t got = std::fread(reader.data + kept, 1, wanted, reader.in);
    reader.end += got;
    reader.nul = find_nul(reader, 0);
    if (got < wanted) {
        reader.at_end = true;
        if (std::ferror(reader.in))
            reader.read_errno = errno != 0 ? errno : EIO;
    }
}

std::string_view unread(const LineReader& reader)
{
    return {reader.data + reader.begin, reader.end - reader.begin};
}

void skip(LineReader& reader, std::size_t count)
{
    reader.begin += count;
}

off_t offset_of(const LineReader& reader, const char* p)
{
    return reader.origin + (p - reader.data);
}

bool next_line(LineReader& reader, Line& line)
{
    char* start = reader.data + reader.begin;
    const std::size_t left = reader.end - reader.begin;
    if (left == 0)
        return false;
    const std::size_t limit = left < longest_piece ? left : longest_piece;
    const char* newline = static_cast<const char*>(std::memchr(start, '\n', limit));
    std::size_t size = newline != nullptr ? static_cast<std::size_t>(newline - start) + 1 : limit;

    // What the line says ends at a NUL, as it would for a C string.
    std::size_t length = size;
    if (reader.nul < reader.begin + size) {
        length = reader.nul - reader.begin;
        reader.nul = find_nul(reader, reader.begin + size);
    }
    if (length >= 2 && start[length - 2] == '\r' && start[length - 1] == '\n') {
        start[length - 2] = '\n';
        --length;
    } else if (length == longest_piece && start[length - 1] == '\r' && size < left &&
               start[size] == '\n') {
        // The LF of this CR LF is the first byte after a full piece.
        start[length - 1] = '\n';
        ++size;
    }
    line.text = {start, length};
    line.raw = {start, size};
    reader.begin += size;
    return true;
}
