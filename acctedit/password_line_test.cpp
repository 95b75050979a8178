#include "password_line.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

struct SplitCase {
    const char* name;
    const char* line;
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
    std::string line = row.line;
    PasswordEntry entry{};
    ASSERT_EQ(split_line(line.data(), entry), row.ok);
    if (row.ok) {
        EXPECT_STREQ(entry.user, row.user);
        EXPECT_STREQ(entry.hash, row.hash);
    }
}

const SplitCase split_cases[] = {
    {"plain", "bob:abNANd1rDfiNc\n", true, "bob", "abNANd1rDfiNc"},
    {"no_newline", "bob:h", true, "bob", "h"},
    {"leading_colons", "::bob:h\n", true, "bob", "h"},
    {"doubled_colon", "bob::h\n", true, "bob", "h"},
    {"one_trailing_colon", "bob:h:\n", true, "bob", "h"},
    {"trailing_colon_no_newline", "bob:h:", true, "bob", "h"},
    {"everything_but_colon_is_data", "b o\tb:h\rx\n", true, "b o\tb", "h\rx"},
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

// Reads every piece of text through read_line.
std::vector<std::string> pieces_of(const std::string& text)
{
    std::vector<std::string> pieces;
    std::FILE* in = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
    if (in == nullptr)
        return pieces;
    static char buffer[line_size];
    while (read_line(in, buffer))
        pieces.emplace_back(buffer);
    std::fclose(in);
    return pieces;
}

TEST(ReadLine, FoldsCrLfIntoTheLineEndOnly)
{
    const std::vector<std::string> expected{"a:b\n", "c\r:d\n", "e:f\r\r\n", "g:h\r"};
    EXPECT_EQ(pieces_of("a:b\r\nc\r:d\ne:f\r\r\r\ng:h\r"), expected);
}

TEST(ReadLine, LongLineArrivesInPieces)
{
    const std::string first(line_size - 1, 'x');
    EXPECT_EQ(pieces_of(first + "yz\n"), (std::vector<std::string>{first, "yz\n"}));
}

TEST(ReadLine, CrLfSplitByTheBufferEndStillEndsTheLine)
{
    const std::string body(line_size - 2, 'x');
    EXPECT_EQ(pieces_of(body + "\r\nnext\n"), (std::vector<std::string>{body + "\n", "next\n"}));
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
