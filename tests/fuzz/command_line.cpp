// The program-name rule on any bytes, against a plain restatement of it.

#include "argv0.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

std::string_view expected_name(std::string_view path)
{
    for (const char separator : {'\\', '/', ':'}) {
        if (const auto at = path.rfind(separator); at != std::string_view::npos)
            return path.substr(at + 1);
    }
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A command-line string ends at its first NUL.
    const std::string path(reinterpret_cast<const char*>(data), size);
    const std::string_view text(path.c_str());
    const char* name = program_name(path.c_str());
    if (std::string_view(name) != expected_name(text))
        std::abort();
    return 0;
}
