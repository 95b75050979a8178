#include "copy_input.h"

#include "strip_crlf.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

// The output goes out in whole units of the block size, at multiples of it
// in the file, but for the last write: ext4 with large folios spends about a
// seventh more kernel time on writes of other sizes or places, more than the
// whole conversion takes. Converted bytes wait in out_buffer until they make
// a unit; they move back to its front only when the next block might not fit
// behind them, once in a few blocks.
constexpr size_t write_unit = copy_block_size;

char in_block[copy_block_size];
char out_buffer[4 * copy_block_size + 2];

// Writes all of bytes to fd, going on after a short write. Returns true, or
// false after perror(name).
bool write_all(int fd, const char* name, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            std::perror(name);
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

// Reads up to a block from fd into in_block. Returns true with the number of
// bytes in got (0 at the end of the input), or false after perror("stdin").
bool read_block(int fd, size_t& got)
{
    const ssize_t n = read(fd, in_block, sizeof in_block);
    if (n < 0) {
        std::perror("stdin");
        return false;
    }
    got = static_cast<size_t>(n);
    return true;
}

// Writes the whole units of the output waiting in out_buffer from pending to
// filled, or all of it, and moves pending past what it wrote. Returns true,
// or false after perror(name).
bool write_waiting(int fd, const char* name, size_t& pending, size_t filled, bool all)
{
    size_t size = filled - pending;
    if (!all)
        size -= size % write_unit;
    if (!write_all(fd, name, std::string_view(out_buffer + pending, size)))
        return false;
    pending += size;
    return true;
}

}  // namespace

bool copy_stripping_crlf(int in_fd, int out_fd, const char* out_name)
{
    const strip_kernel strip = fastest_strip_kernel();
    bool held_cr = false;
    size_t pending = 0;  // out_buffer from pending to filled waits to be written
    size_t filled = 0;
    for (;;) {
        size_t got = 0;
        if (!read_block(in_fd, got)) {
            // What was converted is written all the same.
            (void)write_waiting(out_fd, out_name, pending, filled, true);
            return false;
        }
        if (got == 0)
            break;
        // A block gives at most got + 1 bytes, and the end of the input one more.
        if (filled + got + 2 > sizeof out_buffer) {
            std::memmove(out_buffer, out_buffer + pending, filled - pending);
            filled -= pending;
            pending = 0;
        }
        filled += strip(std::string_view(in_block, got), out_buffer + filled, held_cr);
        if (!write_waiting(out_fd, out_name, pending, filled, false))
            return false;
    }
    filled += flush_held_cr(out_buffer + filled, held_cr);
    return write_waiting(out_fd, out_name, pending, filled, true);
}
