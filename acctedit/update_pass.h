#pragma once

#include "command_line.h"
#include "password_line.h"

#include <cstddef>
#include <string_view>

// What one run is to do to the password file.
struct UpdateRequest {
    UpdateMode mode;
    std::string_view user;
    const char* password;            // the current password; for add, the new one
    std::string_view new_hash;       // the hash to write (add and change), else empty
    NormalLineCount scan = nullptr;  // how normal lines are found; null: the fastest here
};

// Opens "passwd" for reading and sets fd to it, or to -1 when the file is
// missing and mode is add (the run then starts a new file). Reports any
// other failure as "passwd: REASON".
[[nodiscard]] bool open_password_file(UpdateMode mode, int& fd);

// Copies passwd (-1: add starts a new file) into temp as request asks, each
// checked line as it was read or rewritten in normal form. Returns true when
// temp is complete; otherwise the abort has been reported.
[[nodiscard]] bool update_pass(int passwd, int temp, const UpdateRequest& request);

// The reader of the password file: hands out lines as fgets into line_size
// bytes would, whatever sizes the reads come in. Each read lands on the same
// page-aligned place, behind a margin that holds what the last left unread.
struct Reader {
    static constexpr std::size_t margin = 2 << 12;
    static_assert(margin >= line_size - 1 && margin % 4096 == 0);

    int fd = -1;
    char* data = nullptr;
    std::size_t capacity = 0;
    std::size_t begin = 0;  // unread bytes are data[begin, end)
    std::size_t end = 0;
    bool at_end = false;  // nothing more will come from fd
};

// Returns a reader of fd (-1: an empty input) into data, of capacity bytes,
// at least margin and twice line_size more.
[[nodiscard]] Reader start_reader(int fd, char* data, std::size_t capacity);

// Returns true when the next piece may not be wholly in the reader yet: call
// read_more then, once nothing points into what it has read any more.
[[nodiscard]] bool needs_more(const Reader& reader);

// Moves the unread bytes to the end of the margin, overwriting all that was
// read before them, and reads behind them until they hold a whole piece and
// the byte after it, or the input ends. Reports a failed read as
// "passwd: REASON" at once, whatever has been read.
[[nodiscard]] bool read_more(Reader& reader);

[[nodiscard]] std::string_view unread(const Reader& reader);

// Takes size unread bytes, which the caller has dealt with, as read.
void skip(Reader& reader, std::size_t size);

// Hands out as text the next line, or piece of a line, as it reads: up to a
// NUL, a CR right before the newline that ends a line taken as part of the
// line end. Returns false when the input is used up. Call only when
// needs_more is false.
[[nodiscard]] bool next_piece(Reader& reader, std::string_view& text);
