#include "copy_input.h"

#include "strip_crlf.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

// Each block is read straight into out_buffer, behind the output waiting
// there, and converted where it lies: bytes are only ever dropped, so the
// output never overtakes the input, and text without CR LF is only read,
// never copied.
//
// The output goes out in whole units of the block size, at multiples of it
// in the file, but for the last write: ext4 with large folios spends about a
// seventh more kernel time on writes of other sizes or places, more than the
// whole conversion takes. Converted bytes wait in out_buffer until they make
// a unit; they move back to its front only when the next block might not fit
// behind them, once in a few blocks.
constexpr size_t write_unit = copy_block_size;

char out_buffer[4 * copy_block_size];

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

// Reads up to a block from fd to at. Returns true with the number of bytes
// in got (0 at the end of the input), or false after perror("stdin").
bool read_block(int fd, char* at, size_t& got)
{
    const ssize_t n = read(fd, at, copy_block_size);
    if (n < 0) {
        std::perror("stdin");
        return false;
    }
    got = static_cast<size_t>(n);
    return true;
}

// Writes the whole units of the output waiting in out_buffer from pending to
// ready, or all of it, and moves pending past what it wrote. Returns true, or
// false after perror(name).
bool write_waiting(int fd, const char* name, size_t& pending, size_t ready, bool all)
{
    size_t size = ready - pending;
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
    size_t pending = 0;  // out_buffer from pending to filled waits to be written
    size_t filled = 0;
    // A CR that ended the last block sits at the end of the output, to be
    // taken back if the next block starts with LF; it is not written before.
    bool last_is_cr = false;
    for (;;) {
        if (filled + copy_block_size > sizeof out_buffer) {
            std::memmove(out_buffer, out_buffer + pending, filled - pending);
            filled -= pending;
            pending = 0;
        }
        char* const block = out_buffer + filled;
        size_t got = 0;
        if (!read_block(in_fd, block, got)) {
            // What was converted is written all the same.
            (void)write_waiting(out_fd, out_name, pending, filled - (last_is_cr ? 1 : 0), true);
            return false;
        }
        if (got == 0)
            break;
        char* out = block;
        if (last_is_cr && *block == '\n')
            --out;
        bool held_cr = false;
        out += strip(std::string_view(block, got), out, held_cr);
        if (held_cr)
            *out++ = '\r';
        last_is_cr = held_cr;
        filled = static_cast<size_t>(out - out_buffer);
        if (!write_waiting(out_fd, out_name, pending, filled - (last_is_cr ? 1 : 0), false))
            return false;
    }
    return write_waiting(out_fd, out_name, pending, filled, true);
}
