#include "copy_input.h"

#include "strip_crlf.h"

#include <unistd.h>

#include <cstdio>
#include <string_view>

namespace {

char in_block[copy_block_size];
char out_block[copy_block_size + 1];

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
    for (;;) {
        size_t got = 0;
        if (!read_block(in_fd, got))
            return false;
        if (got == 0)
            break;
        const size_t size = strip(std::string_view(in_block, got), out_block, held_cr);
        if (!write_all(out_fd, out_name, std::string_view(out_block, size)))
            return false;
    }
    const size_t last = flush_held_cr(out_block, held_cr);
    return write_all(out_fd, out_name, std::string_view(out_block, last));
}
