/*
 * Picks the operation by the first table name that argv[1] begins, then lets the argument count
 * confirm or refuse it.
 */
#include "options.h"

#include <string_view>

namespace {

struct Option {
    std::string_view name;
    UpdateMode mode;
    int argc;
};

constexpr Option options[] = {
    {"-add", UpdateMode::add, 4},
    {"-remove", UpdateMode::remove, 4},
    {"-passwd", UpdateMode::change, 5},
};

}  // namespace

UpdateMode choose_mode(int argc, const char* const* argv)
{
    if (argc <= 1)
        return UpdateMode::none;
    const std::string_view given = argv[1];
    for (const Option& option : options) {
        // An empty string or "-" matches -add, so later options are never tried.
        if (option.name.starts_with(given))
            return argc == option.argc ? option.mode : UpdateMode::none;
    }
    return UpdateMode::none;
}
