#pragma once

// The line-end rule of eolstrip, applied one block at a time: every CR
// immediately followed by LF is dropped and every other byte is copied as it
// is. A CR that ends a block cannot be decided until the next block is seen,
// so it travels between calls in held_cr.

#include <cstddef>
#include <string_view>

// Converts one block; out must have room for in.size() + 1 bytes. Returns the
// number of bytes written to out. A CR at the end of in is not written but left
// in held_cr; a CR held from the block before is written first unless in
// begins with LF. An empty block leaves held_cr as it was.
[[nodiscard]] size_t strip_crlf(std::string_view in, char* out, bool& held_cr);

// Ends the input: writes the CR still held, if any, to out (room for one byte)
// and clears held_cr. Returns the number of bytes written, 0 or 1.
[[nodiscard]] size_t flush_held_cr(char* out, bool& held_cr);
