// The program-name rule and the option matching of acctedit on any bytes,
// each against a plain restatement of its rule.

#include "command_line.h"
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

// argv[1] names an option when it is the option's name or a leading part of
// it; the first of "-add", "-remove", "-passwd" so named wins, and only with
// that option's own argument count.
UpdateMode expected_mode(int argc, std::string_view first)
{
    if (argc <= 1)
        return UpdateMode::none;
    constexpr struct {
        std::string_view name;
        UpdateMode mode;
        int argc;
    } options[] = {{"-add", UpdateMode::add, 4},
                   {"-remove", UpdateMode::remove, 4},
                   {"-passwd", UpdateMode::change, 5}};
    for (const auto& option : options) {
        if (first.size() <= option.name.size() && option.name.substr(0, first.size()) == first)
            return argc == option.argc ? option.mode : UpdateMode::none;
    }
    return UpdateMode::none;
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

    // The first byte gives the argument count, the rest is argv[1].
    if (size == 0)
        return 0;
    const int argc = data[0] % 7;
    const std::string first(reinterpret_cast<const char*>(data + 1), size - 1);
    char extra[] = "x";
    const char* argv[] = {"acctedit", first.c_str(), extra, extra, extra, extra, nullptr};
    if (choose_mode(argc, argv) != expected_mode(argc, first.c_str()))
        std::abort();
    return 0;
}
