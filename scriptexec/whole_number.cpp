// Reading a script's result as REXX reads a whole number.

#include "whole_number.h"

#include <algorithm>
#include <climits>

namespace {

constexpr long long saturated = LLONG_MAX;

// An exponent beyond any length a result string can have; larger ones count
// as this one, which gives the same answer.
constexpr long long exponent_limit = 1'000'000'000'000;

// Returns value with the decimal digit appended, or saturated once it
// would pass the largest long long.
[[nodiscard]] long long append_digit(long long value, int digit)
{
    return value > (saturated - digit) / 10 ? saturated : value * 10 + digit;
}

// Moves at past the blanks that start text[at...].
void skip_blanks(std::string_view text, size_t& at)
{
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t'))
        ++at;
}

// Moves at past the digits that start text[at...] and returns them.
[[nodiscard]] std::string_view take_digits(std::string_view text, size_t& at)
{
    const size_t first = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9')
        ++at;
    // Not substr, which could throw: that alone would make the program load
    // the C++ runtime library, a third of a trivial run's time.
    return {text.data() + first, at - first};
}

// Moves at past a sign that starts text[at...]; returns true for a minus.
[[nodiscard]] bool take_sign(std::string_view text, size_t& at)
{
    if (at >= text.size() || (text[at] != '+' && text[at] != '-'))
        return false;
    return text[at++] == '-';
}

}  // namespace

std::optional<long long> whole_number(std::string_view text)
{
    size_t at = 0;
    skip_blanks(text, at);
    const bool negative = take_sign(text, at);
    skip_blanks(text, at);
    const std::string_view units = take_digits(text, at);
    std::string_view fraction;
    if (at < text.size() && text[at] == '.')
        fraction = take_digits(text, ++at);
    if (units.empty() && fraction.empty())
        return std::nullopt;
    long long exponent = 0;
    if (at < text.size() && (text[at] == 'E' || text[at] == 'e')) {
        const bool negative_exponent = take_sign(text, ++at);
        const std::string_view digits = take_digits(text, at);
        if (digits.empty())
            return std::nullopt;
        for (const char c : digits)
            exponent = std::min(append_digit(exponent, c - '0'), exponent_limit);
        if (negative_exponent)
            exponent = -exponent;
    }
    skip_blanks(text, at);
    if (at != text.size())
        return std::nullopt;

    // The digits of both parts in a row, the last one standing for 10 to the
    // power of scale. In a whole number every digit below the units is 0.
    const size_t count = units.size() + fraction.size();
    const long long scale = exponent - static_cast<long long>(fraction.size());
    long long value = 0;
    for (size_t i = 0; i < count; ++i) {
        const char c = i < units.size() ? units[i] : fraction[i - units.size()];
        const auto power = static_cast<long long>(count - 1 - i) + scale;
        if (power < 0 && c != '0')
            return std::nullopt;
        if (power >= 0)
            value = append_digit(value, c - '0');
    }
    for (long long i = 0; i < scale && value != 0 && value != saturated; ++i)
        value = append_digit(value, 0);
    return negative ? -value : value;
}
