// The line-end conversion of eolstrip on any bytes cut into blocks at any
// places, against the plain per-byte rule.

#include "plain_rule.h"
#include "strip_crlf.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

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

    std::string output;
    std::vector<char> out(input.size() + 1);
    bool held_cr = false;
    size_t next = 0;
    for (size_t i = 0; next < input.size(); ++i) {
        const size_t length = cuts.empty() ? input.size() : cuts[i % cuts.size()];
        const std::string_view block = input.substr(next, length);
        next += block.size();
        output.append(out.data(), strip_crlf(block, out.data(), held_cr));
        if (i > 4 * input.size() + 8)
            break;  // only empty blocks: the rest comes in one
    }
    output.append(out.data(), strip_crlf(input.substr(next), out.data(), held_cr));
    output.append(out.data(), flush_held_cr(out.data(), held_cr));
    if (output != plain_rule(input) || held_cr)
        std::abort();
    return 0;
}
