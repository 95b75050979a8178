#include "copy_input.h"

#include "strip_crlf.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

// The output goes out in whole multiples of this many bytes but for the
// last write, so that every write begins on a page of the file: a write that
// begins or ends inside a page costs some file systems more time in the
// kernel than the whole conversion takes. The bytes beyond the last whole
// unit wait at the start of out_block for the next block.
constexpr size_t write_unit = 4096;

char in_block[copy_block_size];
char out_block[write_unit + copy_block_size + 1];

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

}  // namespace

bool copy_stripping_crlf(int in_fd, int out_fd, const char* out_name)
{
    const strip_kernel strip = fastest_strip_kernel();
    bool held_cr = false;
    size_t waiting = 0;  // converted bytes at the start of out_block, fewer than write_unit
    for (;;) {
        size_t got = 0;
        if (!read_block(in_fd, got)) {
            // What was converted is written all the same.
            (void)write_all(out_fd, out_name, std::string_view(out_block, waiting));
            return false;
        }
        if (got == 0)
            break;
        const size_t size =
            waiting + strip(std::string_view(in_block, got), out_block + waiting, held_cr);
        const size_t whole = size - size % write_unit;
        if (!write_all(out_fd, out_name, std::string_view(out_block, whole)))
            return false;
        waiting = size - whole;
        std::memmove(out_block, out_block + whole, waiting);
    }
    waiting += flush_held_cr(out_block + waiting, held_cr);
    return write_all(out_fd, out_name, std::string_view(out_block, waiting));
}
