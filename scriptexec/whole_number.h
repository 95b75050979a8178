// Reading a script's result as REXX reads a number.

#pragma once

#include <optional>
#include <string_view>

// Returns the value of text read as REXX reads a number (blanks around it, a
// sign that blanks may follow, digits with an optional decimal point, an
// optional exponent of E, a sign and digits) when that value is a whole
// number, saturated to the range of long long; nothing for text that is not a
// number, or not a whole one.
[[nodiscard]] std::optional<long long> whole_number(std::string_view text);
