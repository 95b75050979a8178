#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdio>
#include <string_view>

// Reads a stream in large blocks and hands it out line by line, as fgets
// into a buffer of line_size bytes would: a line longer than line_size - 1
// characters comes in pieces. Memory stays the same whatever the input size.
struct LineReader {
    std::FILE* in = nullptr;
    char* data = nullptr;  // the block; lines handed out point into it
    off_t origin = 0;      // where data[0] stands in the input
    std::size_t capacity = 0;
    std::size_t begin = 0;  // unread bytes are data[begin, end)
    std::size_t end = 0;
    std::size_t nul = 0;  // where the first NUL at or after begin stands, or end
    bool at_end = false;  // nothing more will come from in
    int read_errno = 0;   // errno of a failed read, else 0
};

// Returns a reader of in that uses the block data of capacity bytes (at
// least twice line_size).
[[nodiscard]] LineReader start_reading(std::FILE* in, char* data, std::size_t capacity);

// Returns true when the next line may not be wholly in the block yet; call
// refill then, after which every line handed out before is invalid.
[[nodiscard]] bool needs_refill(const LineReader& reader);

// Moves the unread bytes to the front of the block and reads more behind
// them. A short read ends the input; a failed one also sets read_errno.
void refill(LineReader& reader);

// Returns where p, which points into the block, stands in the input.
[[nodiscard]] off_t offset_of(const LineReader& reader, const char* p);

// Returns the unread bytes of the block.
[[nodiscard]] std::string_view unread(const LineReader& reader);

// Passes over the first count unread bytes, which hold no NUL.
void skip(LineReader& reader, std::size_t count);

// A line as read: text is what the line means (up to a NUL, a CR before its
// final newline dropped); raw is the bytes it took in the block.
struct Line {
    std::string_view text;
    std::string_view raw;
};

// Hands out the next line, or piece of a line, of the block. A CR right
// before the newline that ends a line belongs to the line end. Returns
// false when the input is used up. Call only when needs_refill is false.
[[nodiscard]] bool next_line(LineReader& reader, Line& line);
