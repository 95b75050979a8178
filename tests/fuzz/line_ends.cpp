// The line-end conversion of eolstrip on any bytes cut into blocks at any
// places, through every kernel this CPU runs, into a buffer of its own and in
// place, against the plain per-byte rule.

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
        if (!kernel.runs_here())
            (void)std::fprintf(stderr, "line_ends: kernel %s skipped: not on this CPU\n",
                               kernel.name);
    }
    return 0;
}

namespace {

// Converts one block into the room at the end of out, or in place there: the
// block last, the output from it or one byte before it with a CR held. Either
// way the room is exactly what is promised, so that the address sanitizer
// sees a write beyond it.
void strip_block(strip_kernel strip, std::string_view block, bool in_place, std::vector<char>& out,
                 bool& held_cr, std::string& output)
{
    char* const end = out.data() + out.size();
    if (!in_place) {
        char* const room = end - block.size() - 1;
        output.append(room, strip(block, room, held_cr));
        return;
    }
    char* const copy = end - block.size();
    std::memcpy(copy, block.data(), block.size());
    char* const room = copy - (held_cr ? 1 : 0);
    output.append(room, strip(std::string_view(copy, block.size()), room, held_cr));
}

// Converts input through the kernel in blocks of the sizes in cuts, in turn.
std::string strip_in_blocks(strip_kernel strip, std::string_view input,
                            const std::vector<size_t>& cuts, bool in_place)
{
    std::string output;
    std::vector<char> out(input.size() + 1);
    bool held_cr = false;
    size_t next = 0;
    for (size_t i = 0; next < input.size(); ++i) {
        const size_t length = cuts.empty() ? input.size() : cuts[i % cuts.size()];
        const std::string_view block = input.substr(next, length);
        next += block.size();
        strip_block(strip, block, in_place, out, held_cr, output);
        if (i > 4 * input.size() + 8)
            break;  // only empty blocks: the rest comes in one
    }
    strip_block(strip, input.substr(next), in_place, out, held_cr, output);
    output.append(out.data(), flush_held_cr(out.data(), held_cr));
    if (held_cr)
        std::abort();
    return output;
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

    const std::string expected = plain_rule(input);
    for (const StripKernel& kernel : strip_kernels()) {
        if (!kernel.runs_here())
            continue;
        for (const bool in_place : {false, true}) {
            if (strip_in_blocks(kernel.convert, input, cuts, in_place) != expected)
                std::abort();
        }
    }
    return 0;
}
