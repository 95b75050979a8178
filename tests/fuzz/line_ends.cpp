// The line-end conversion of eolstrip on any bytes cut into blocks at any
// places, each block through every kernel this CPU runs, into a buffer of its
// own and in place, against the plain per-byte rule.

#include "kernels_run_here.h"
#include "plain_rule.h"
#include "strip_crlf.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    for (const StripKernel& kernel : strip_kernels()) {
        if (!runs_here(kernel))
            (void)std::fprintf(stderr, "line_ends: kernel %s skipped: not on this CPU\n",
                               kernel.name);
    }
    return 0;
}

namespace {

// Converts block at the end of out, apart from it or in place there, so that
// the room is exactly what is promised and the address sanitizer sees a
// write beyond it.
std::string strip_block(strip_function strip, std::string_view block, bool in_place,
                        std::vector<char>& out)
{
    char* const room = out.data() + out.size() - block.size();
    const char* in = block.data();
    if (in_place) {
        std::memcpy(room, block.data(), block.size());
        in = room;
    }
    return {room, strip(std::string_view(in, block.size()), room)};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The first bytes up to a 0xff give the block sizes in turn (0 to 254,
    // an empty block included); the rest is the input.
    std::vector<size_t> cuts;
    size_t at = 0;
    while (at < size && at < 32 && data[at] != 0xff)
        cuts.push_back(data[at++]);
    if (at < size)
        ++at;
    const std::string_view input(reinterpret_cast<const char*>(data + at), size - at);
    if (cuts.empty())
        cuts.push_back(input.size());

    const std::vector<StripKernel> kernels = kernels_run_here(strip_kernels());
    std::vector<char> out(input.size() + 1);  // never empty, so that its data is never null
    size_t next = 0;
    for (size_t i = 0; next < input.size() || i == 0; ++i) {
        const std::string_view block = input.substr(next, cuts[i % cuts.size()]);
        next += block.size();
        const std::string expected = plain_rule(block);
        for (const StripKernel& kernel : kernels) {
            for (const bool in_place : {false, true}) {
                if (strip_block(kernel.function, block, in_place, out) != expected)
                    std::abort();
            }
        }
        if (i > 4 * input.size() + 8)
            break;  // only empty blocks
    }
    return 0;
}
