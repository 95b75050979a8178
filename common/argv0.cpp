/*
 * Finds the name in a command path by trying one separator after another over the whole path.
 */
#include "argv0.h"

#include <cstring>
#include <string_view>

const char* argv0 = "";

const char* program_name(const char* path)
{
    for (const char separator : std::string_view("\\/:")) {
        if (const char* last = std::strrchr(path, separator))
            return last + 1;
    }
    return path;
}
