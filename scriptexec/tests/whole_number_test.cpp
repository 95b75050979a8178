/*
 * Checks whole_number against a table of texts, comparing the optional it returns with the one in
 * the row. The rows run from accepted spellings through magnitudes that saturate to texts that
 * yield nothing, either because a fraction remains or because the syntax is broken.
 */
#include "whole_number.h"

#include "rows.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>

namespace {

using rows::PrintTo;

// How a script's result string is read: as REXX reads a number, and only a
// whole one counts.
struct NumberCase {
    const char* name;
    const char* text;
    // Empty when text must be rejected, which differs from a value of 0, as "-0" gives.
    std::optional<long long> value;
};

class WholeNumber : public testing::TestWithParam<NumberCase> {};

TEST_P(WholeNumber, IsReadAsREXXReadsANumber)
{
    EXPECT_EQ(whole_number(GetParam().text), GetParam().value);
}

constexpr std::optional<long long> not_whole = std::nullopt;

// The exponent less the count of decimals sets the last digit's power: "2.55E2" gives 2 - 2 = 0,
// so 255, while "1.25E1" gives 1 - 2 = -1, where the 5 is a fraction. The sign is applied after
// saturation, so "-1E30" gives -LLONG_MAX, not LLONG_MIN.
const NumberCase number_cases[] = {
    {"digits", "42", 42},
    {"blanks_around", " \t42  ", 42},
    {"plus", "+7", 7},
    {"blanks_after_the_sign", "-  7", -7},
    {"blanks_before_the_sign", "  + 7", 7},
    {"minus_zero", "-0", 0},
    {"zero_decimals", "65536.000", 65536},
    {"trailing_point", "5.", 5},
    {"leading_point_and_exponent", ".5E1", 5},
    {"exponent", "1E2", 100},
    {"lower_case_exponent", "1e2", 100},
    {"signed_exponent", "3E+2", 300},
    {"fraction_made_whole_by_the_exponent", "2.55E2", 255},
    {"negative_exponent_on_zeros", "2500E-2", 25},
    {"zero_with_any_exponent", "0.0E-999999999999999999999", 0},
    {"beyond_64_bits", "99999999999999999999999", LLONG_MAX},
    {"huge_exponent", "1E999999999999999999999", LLONG_MAX},
    {"huge_negative", "-1E30", -LLONG_MAX},
    {"fraction", "1.5", not_whole},
    {"fraction_after_the_exponent", "1.25E1", not_whole},
    {"negative_exponent", "1E-1", not_whole},
    {"empty", "", not_whole},
    {"blanks", "   ", not_whole},
    {"sign_alone", "-", not_whole},
    {"point_alone", ".", not_whole},
    {"two_signs", "+-7", not_whole},
    {"blank_inside", "1 2", not_whole},
    {"blank_before_the_exponent", "1 E2", not_whole},
    {"exponent_without_digits", "1E", not_whole},
    {"exponent_sign_without_digits", "1E+", not_whole},
    {"blank_in_the_exponent", "1E 2", not_whole},
    {"word", "abc", not_whole},
    {"hexadecimal", "0x10", not_whole},
};

INSTANTIATE_ROWS(WholeNumber, number_cases);

}  // namespace
