/*
 * Checks split_line in two ways, against a table of expected fields and against strtok_r on short
 * generated lines, and fits_password_file against a table of names. The tables spell out chosen
 * cases; the generated lines catch disagreements that no row lists.
 */
#include "password_line.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

struct SplitCase {
    const char* name;
    const char* line;
    // Rows with false here carry null user and hash, so the test compares the fields only when
    // this is true.
    bool ok;
    const char* user;
    const char* hash;
};

void PrintTo(const SplitCase& row, std::ostream* os)
{
    *os << row.name;
}

class SplitLine : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitLine, SplitsAsSuccessiveTokens)
{
    const SplitCase& row = GetParam();
    PasswordEntry entry{};
    ASSERT_EQ(split_line(row.line, entry), row.ok);
    if (row.ok) {
        EXPECT_EQ(entry.user, row.user);
        EXPECT_EQ(entry.hash, row.hash);
    }
}

const SplitCase split_cases[] = {
    {"plain", "bob:abNANd1rDfiNc\n", true, "bob", "abNANd1rDfiNc"},
    {"shortest", "b:h\n", true, "b", "h"},
    {"everything_but_colon_is_data", "b o\tb:h\rx\n", true, "b o\tb", "h\rx"},
    {"no_newline", "bob:h", true, "bob", "h"},
    {"leading_colons", "::bob:h\n", true, "bob", "h"},
    {"doubled_colon", "bob::h\n", true, "bob", "h"},
    {"one_trailing_colon", "bob:h:\n", true, "bob", "h"},
    {"trailing_colon_no_newline", "bob:h:", true, "bob", "h"},
    {"blank", "\n", false, nullptr, nullptr},
    {"empty", "", false, nullptr, nullptr},
    {"no_colon", "bob\n", false, nullptr, nullptr},
    {"no_hash", "bob:\n", false, nullptr, nullptr},
    {"only_colons", ":::\n", false, nullptr, nullptr},
    {"third_field", "bob:h:x\n", false, nullptr, nullptr},
    {"two_trailing_colons", "bob:h::\n", false, nullptr, nullptr},
    {"blank_after_third_separator", "bob:h: \n", false, nullptr, nullptr},
};

INSTANTIATE_TEST_SUITE_P(Table, SplitLine, testing::ValuesIn(split_cases),
                         [](const auto& row) { return std::string(row.param.name); });

// The split as successive strtok calls give it, for comparison.
bool split_by_strtok(const std::string& line, std::string& user, std::string& hash)
{
    // strtok_r writes a NUL over the separator that ends a token, so it works on a copy.
    std::string buffer = line;
    char* rest = nullptr;
    const char* first = strtok_r(buffer.data(), ":\n", &rest);
    const char* second = strtok_r(nullptr, ":\n", &rest);
    // The third call splits at newlines only, so a colon left over counts as a token: "a:a:" is
    // accepted, as nothing remains, but "a:a::" leaves ":" and is refused.
    if (first == nullptr || second == nullptr || strtok_r(nullptr, "\n", &rest) != nullptr)
        return false;
    user = first;
    hash = second;
    return true;
}

TEST(SplitLine, AgreesWithStrtokOnEveryShortLine)
{
    // Every line of up to seven characters from 'a', ':' and newline.
    for (int length = 0; length <= 7; ++length) {
        // Becomes 3 to the power of length, the number of lines of that length; lengths 0 to 7
        // give 3280 in all.
        int count = 1;
        for (int i = 0; i < length; ++i)
            count *= 3;
        for (int code = 0; code < count; ++code) {
            // The base-3 digits of code, lowest first, pick the characters: with length 3, code 5
            // has the digits 2, 1, 0 and gives newline, colon, 'a'.
            std::string candidate;
            for (int rest = code, i = 0; i < length; ++i, rest /= 3)
                candidate += "a:\n"[rest % 3];
            {
                std::string user;
                std::string hash;
                const bool expected = split_by_strtok(candidate, user, hash);
                // Its views point into candidate, which must live until the comparisons are done.
                PasswordEntry entry{};
                ASSERT_EQ(split_line(candidate, entry), expected) << candidate;
                if (expected) {
                    EXPECT_EQ(entry.user, user) << candidate;
                    EXPECT_EQ(entry.hash, hash) << candidate;
                }
            }
        }
    }
}

struct NameCase {
    const char* name;
    std::string user;
    bool fits;
};

void PrintTo(const NameCase& row, std::ostream* os)
{
    *os << row.name;
}

class FitsPasswordFile : public testing::TestWithParam<NameCase> {};

TEST_P(FitsPasswordFile, RefusesNamesTheFormatCannotHold)
{
    EXPECT_EQ(fits_password_file(GetParam().user), GetParam().fits);
}

// 5104 + 1 + 13 + 1 is 5119, the most one read takes, so 5105 is the first length refused.
const NameCase name_cases[] = {
    {"plain", "alice", true},
    {"longest", std::string(5104, 'u'), true},
    {"one_too_long", std::string(5105, 'u'), false},
    {"empty", "", false},
    {"colon", "a:b", false},
    {"newline", "a\nb", false},
    {"carriage_return_is_data", "a\rb", true},
};

INSTANTIATE_TEST_SUITE_P(Table, FitsPasswordFile, testing::ValuesIn(name_cases),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
