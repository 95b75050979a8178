#include "password_line.h"

#include <cstring>

namespace {

// The longest user name whose entry still fits in one read.
constexpr std::size_t max_user_name = line_size - 1 - 1 - 13 - 1;

}  // namespace

bool read_line(std::FILE* in, char (&buffer)[line_size])
{
    if (std::fgets(buffer, static_cast<int>(line_size), in) == nullptr)
        return false;
    const std::size_t length = std::strlen(buffer);
    if (length >= 2 && buffer[length - 2] == '\r' && buffer[length - 1] == '\n') {
        buffer[length - 2] = '\n';
        buffer[length - 1] = '\0';
    } else if (length == line_size - 1 && buffer[length - 1] == '\r') {
        // A full buffer that ends in the CR of a CR LF: the LF still waits in
        // the stream and ends this line.
        const int next = std::getc(in);
        if (next == '\n')
            buffer[length - 1] = '\n';
        else if (next != EOF)
            (void)std::ungetc(next, in);
    }
    return true;
}

bool split_line(char* line, PasswordEntry& entry)
{
    char* rest = nullptr;
    entry.user = strtok_r(line, ":\n", &rest);
    entry.hash = strtok_r(nullptr, ":\n", &rest);
    const char* extra = strtok_r(nullptr, "\n", &rest);
    return entry.user != nullptr && entry.hash != nullptr && extra == nullptr;
}

bool fits_password_file(std::string_view name)
{
    return !name.empty() && name.size() <= max_user_name &&
           name.find_first_of(":\n") == std::string_view::npos;
}
