// The reader of the password file: hands out lines as fgets into line_size
// bytes would from a text stream that turns each CR LF into LF, whatever
// sizes the reads come in. Each read lands on the same page-aligned place,
// behind a margin that holds what the last left unread. It reads again only
// through fill, which first writes out everything the writer keeps, as that
// may point into what the reader holds.

#pragma once

#include "password_line.h"
#include "writer.h"

#include <cstddef>
#include <string_view>

struct Reader {
    static constexpr std::size_t margin = 2 << 12;
    static_assert(margin >= line_size - 1 && margin % 4096 == 0);
    // Room behind the margin for a whole piece and the byte after it, and
    // for more, whatever a read brings.
    static constexpr std::size_t least_capacity = margin + 2 * line_size;

    int fd = -1;
    char* data = nullptr;
    std::size_t capacity = 0;
    std::size_t begin = 0;  // unread bytes are data[begin, end)
    std::size_t end = 0;
    bool at_end = false;  // nothing more will come from fd
};

// Returns a reader of fd (-1: an empty input) into data.
template <std::size_t capacity>
[[nodiscard]] Reader start_reader(int fd, char (&data)[capacity])
{
    static_assert(capacity >= Reader::least_capacity);
    Reader reader;
    reader.fd = fd;
    reader.data = data;
    reader.capacity = capacity;
    reader.begin = reader.end = Reader::margin;
    reader.at_end = fd < 0;
    return reader;
}

// Makes the unread bytes hold a whole piece and the byte after it, or all
// that is left of the input: when they do not yet, writes out what waits in
// writer, moves them to the end of the margin, overwriting all that was read
// before them, and reads behind them. Reports a failed read as
// "passwd: REASON", a failed write as "passwd.tmp: REASON".
[[nodiscard]] bool fill(Reader& reader, Writer& writer);

// The bytes read and not yet taken.
[[nodiscard]] std::string_view unread(const Reader& reader);

// Takes size unread bytes, which the caller has dealt with, as read.
void skip(Reader& reader, std::size_t size);

// Hands out as text the next line, or piece of a line, filling the reader
// first: up to a NUL, a CR right before the newline that ends a line taken as
// part of the line end. Returns 1 with text set, 0 when the input is used up,
// or -1 after fill has reported a failure.
[[nodiscard]] int next_piece(Reader& reader, Writer& writer, std::string_view& text);
