#pragma once

#include "command_line.h"

#include <cstddef>
#include <string_view>

// What one run is to do to the password file.
struct UpdateRequest {
    UpdateMode mode;
    std::string_view user;
    const char* password;       // the current password; for add, the new one
    std::string_view new_hash;  // the hash to write (add and change), else empty
};

// Opens "passwd" for reading and sets fd to it, or to -1 when the file is
// missing and mode is add (the run then starts a new file). Reports any
// other failure as "passwd: REASON".
[[nodiscard]] bool open_password_file(UpdateMode mode, int& fd);

// Reads the password file open as passwd (-1 when add starts a new file)
// block by block, judges each line, and writes to the temporary file open as
// temp the entries that go out, applying request: the checked bytes straight
// from the block, a line that needs rewriting in normal form. Returns true
// when temp holds the complete new contents; otherwise what it holds is to
// be thrown away, and the abort has been reported through log or perror.
[[nodiscard]] bool update_pass(int passwd, int temp, const UpdateRequest& request);

// A block of the password file: what has been read of it and not yet
// judged, and in front of that the checked bytes that are still to go out.
// Lines are handed out as fgets into a buffer of line_size bytes would give
// them: a line longer than line_size - 1 characters comes in pieces. Memory
// stays the same whatever the size of the file.
struct Block {
    int fd = -1;
    char* data = nullptr;
    std::size_t capacity = 0;
    std::size_t begin = 0;  // unread bytes are data[begin, end)
    std::size_t end = 0;
    std::size_t out_begin = 0;  // checked bytes to write are data[out_begin, out)
    std::size_t out = 0;        // never beyond begin
    bool at_end = false;        // nothing more will come from fd
};

// Returns a block that reads fd (-1: an empty input) into data, of capacity
// bytes, at least twice line_size.
[[nodiscard]] Block start_block(int fd, char* data, std::size_t capacity);

// Returns true when the next line may not be wholly in the block yet; write
// out the checked bytes and call refill then.
[[nodiscard]] bool needs_refill(const Block& block);

// Moves the unread bytes to the front of the block, drops the output (which
// must have been written) and reads more behind them. Reports a failed read
// as "passwd: REASON" at once, whatever the block holds.
[[nodiscard]] bool refill(Block& block);

// Returns the unread bytes of the block.
[[nodiscard]] std::string_view unread(const Block& block);

// A line as read: text is what the line means (up to a NUL, a CR before its
// final newline dropped); raw is the bytes it took in the block.
struct Line {
    std::string_view text;
    std::string_view raw;
};

// Hands out the next line, or piece of a line, of the block. A CR right
// before the newline that ends a line belongs to the line end. Returns
// false when the input is used up. Call only when needs_refill is false.
[[nodiscard]] bool next_line(Block& block, Line& line);
