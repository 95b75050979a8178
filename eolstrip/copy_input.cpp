#include "copy_input.h"

#include "strip_crlf.h"

#include <unistd.h>

#include <string_view>

namespace {

char in_block[copy_block_size];
char out_block[copy_block_size + 1];

// Writes block to out. Returns 0, or -1 after perror(out_name).
int write_block(FILE* out, const char* out_name, std::string_view block)
{
    if (!block.empty() && std::fwrite(block.data(), 1, block.size(), out) != block.size()) {
        std::perror(out_name);
        return -1;
    }
    return 0;
}

}  // namespace

int copy_stripping_crlf(int in_fd, FILE* out, const char* out_name)
{
    bool held_cr = false;
    for (;;) {
        const ssize_t got = read(in_fd, in_block, sizeof in_block);
        if (got < 0) {
            std::perror("stdin");
            return -1;
        }
        if (got == 0)
            break;
        const size_t size =
            strip_crlf(std::string_view(in_block, static_cast<size_t>(got)), out_block, held_cr);
        if (write_block(out, out_name, std::string_view(out_block, size)) != 0)
            return -1;
    }
    const size_t last = flush_held_cr(out_block, held_cr);
    if (write_block(out, out_name, std::string_view(out_block, last)) != 0)
        return -1;
    if (std::fflush(out) != 0) {
        std::perror(out_name);
        return -1;
    }
    return 0;
}
