#include "normal_lines.h"

#include "password_line.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace {

constexpr std::uint64_t low_bits = 0x7f7f7f7f7f7f7f7fULL;
constexpr std::uint64_t every_byte = 0x0101010101010101ULL;

// The high bit of each byte of word that is zero, and no other bit.
[[nodiscard]] constexpr std::uint64_t zero_bytes(std::uint64_t word)
{
    return ~(((word & low_bits) + low_bits) | word | low_bits);
}

// The high bit of each byte of word that is a newline, a colon or a NUL.
[[nodiscard]] constexpr std::uint64_t special_bytes(std::uint64_t word)
{
    return zero_bytes(word ^ (every_byte * '\n')) | zero_bytes(word ^ (every_byte * ':')) |
           zero_bytes(word);
}

// Where the scan stands: the line it is in and the colon seen in it.
struct Scan {
    std::string_view text;
    std::string_view user;
    std::size_t line = 0;                        // where the current line begins
    std::size_t colon = std::string_view::npos;  // its colon, if seen
};

// Takes the special byte at i. Returns false when the current line is not
// one that count_normal_lines counts.
[[nodiscard, gnu::always_inline]] inline bool take_special(Scan& scan, std::size_t i)
{
    const char c = scan.text[i];
    if (c == ':') {
        if (scan.colon != std::string_view::npos)
            return false;
        scan.colon = i;
        return true;
    }
    if (c != '\n')
        return false;
    const std::size_t name = scan.colon - scan.line;
    if (scan.colon == std::string_view::npos || name == 0 || scan.colon + 1 == i ||
        i - scan.line >= line_size - 1 || scan.text[i - 1] == '\r' ||
        scan.text.substr(scan.line, name) == scan.user)
        return false;
    scan.line = i + 1;
    scan.colon = std::string_view::npos;
    return true;
}

}  // namespace

std::size_t count_normal_lines(std::string_view text, std::string_view user)
{
    Scan scan{text, user};
    std::size_t i = 0;
    if constexpr (std::endian::native == std::endian::little) {
        // Eight bytes at a time: the bytes between the special ones need no
        // look of their own.
        for (; i + 8 <= text.size(); i += 8) {
            std::uint64_t word = 0;
            std::memcpy(&word, text.data() + i, sizeof word);
            for (std::uint64_t found = special_bytes(word); found != 0; found &= found - 1) {
                if (!take_special(scan, i + static_cast<std::size_t>(std::countr_zero(found)) / 8))
                    return scan.line;
            }
            if (i + 8 - scan.line >= line_size)
                return scan.line;
        }
    }
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if ((c == ':' || c == '\n' || c == '\0') && !take_special(scan, i))
            return scan.line;
    }
    return scan.line;
}
