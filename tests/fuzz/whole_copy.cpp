// The whole copy of eolstrip, from a pipe whose reads give at most the sizes
// the input asks for, into a file in memory, against the plain per-byte rule:
// the CR carried from one read to the next, the output in whole units or
// after each read, the waiting output moved to the buffer's front.

#include "copy_input.h"
#include "kernels_run_here.h"
#include "memory_file.h"
#include "paced_feed.h"
#include "plain_rule.h"
#include "strip_crlf.h"

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

// A read size from one byte: 1 to 192 bytes, or steps of about 1 KiB up to
// 64 KiB, so that a few reads cross the block size.
size_t read_size(uint8_t byte)
{
    return byte < 192 ? size_t{byte} + 1 : size_t{byte - 191U} * 1021;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Byte 0: the kernel (among those this CPU runs) and, in its low bit,
    // whether the output goes out in whole units; byte 1: how many times the
    // text is repeated; then the read sizes up to a 0xff; the rest is the text.
    if (size < 2)
        return 0;
    const std::vector<StripKernel> kernels = kernels_run_here(strip_kernels());
    const StripKernel& kernel = kernels[(data[0] >> 1) % kernels.size()];
    const bool whole_units = (data[0] & 1) != 0;
    const size_t repeats = size_t{data[1]} + 1;
    std::vector<size_t> sizes;
    size_t at = 2;
    while (at < size && sizes.size() < 32 && data[at] != 0xff)
        sizes.push_back(read_size(data[at++]));
    if (at < size && data[at] == 0xff)
        ++at;
    if (sizes.empty())
        sizes.push_back(65536);
    const std::string_view text(reinterpret_cast<const char*>(data + at), size - at);
    std::string input;
    for (size_t i = 0; i < repeats; ++i)
        input += text;
    // Each piece waits for the copy to take the one before: the input ends
    // where 4096 of them do, so that a run stays short.
    size_t carried = 0;
    for (size_t i = 0; i < 4096 && carried < input.size(); ++i)
        carried += sizes[i % sizes.size()];
    input.resize(std::min(carried, input.size()));

    PacedFeed feed = paced_feed(input, sizes);
    const int out_fd = memory_file("");
    if (!copy_stripping_crlf(feed.read_end, out_fd, "out", kernel.function, whole_units))
        std::abort();
    feed.feeder.join();
    (void)close(feed.read_end);
    if (contents_of(out_fd) != plain_rule(input))
        std::abort();
    (void)close(out_fd);
    return 0;
}
