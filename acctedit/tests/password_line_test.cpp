#include "password_line.h"

#include "rows.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

namespace {

using rows::PrintTo;

struct SplitCase {
    const char* name;
    const char* line;
    bool ok;
    const char* user;
    const char* hash;
};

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

INSTANTIATE_ROWS(SplitLine, split_cases);

// The split as successive strtok calls give it, for comparison.
bool split_by_strtok(const std::string& line, std::string& user, std::string& hash)
{
    std::string buffer = line;
    char* rest = nullptr;
    const char* first = strtok_r(buffer.data(), ":\n", &rest);
    const char* second = strtok_r(nullptr, ":\n", &rest);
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
        int count = 1;
        for (int i = 0; i < length; ++i)
            count *= 3;
        for (int code = 0; code < count; ++code) {
            std::string candidate;
            for (int rest = code, i = 0; i < length; ++i, rest /= 3)
                candidate += "a:\n"[rest % 3];
            {
                std::string user;
                std::string hash;
                const bool expected = split_by_strtok(candidate, user, hash);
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

INSTANTIATE_ROWS(FitsPasswordFile, name_cases);

struct CountCase {
    const char* name;
    std::string text;
    std::size_t count;  // bytes of whole lines that go out unchanged
};

class CountNormalLines : public testing::TestWithParam<CountCase> {};

// Both scans, on the row's text alone and behind normal lines that move it
// to every place in a 64-byte chunk of the fast scan.
TEST_P(CountNormalLines, StopsAtTheFirstLineThatNeedsALook)
{
    const CountCase& row = GetParam();
    for (std::size_t lines = 0; lines < 40; ++lines) {
        std::string prefix;
        for (std::size_t i = 0; i < lines; ++i)
            prefix += i % 2 == 0 ? "bob:" + std::string(30, 'h') + "\n" : "c:h\n";
        const std::string text = prefix + row.text;
        const std::size_t expected = prefix.size() + row.count;
        EXPECT_EQ(count_normal_lines(text, "alice"), expected) << lines << " lines before";
        EXPECT_EQ(count_normal_lines_plain(text, "alice"), expected) << lines << " lines before";
    }
}

const std::string two = "bob:hash1234567\ncarol:hash12\n";  // 29 bytes
const std::string longest(line_size - 4, 'u');              // with ":h\n", one full read

const CountCase count_cases[] = {
    {"empty", "", 0},
    {"all_normal", two, 29},
    {"unfinished_line_left", two + "dave:h", 29},
    {"user_stops", two + "alice:h\n" + two, 29},
    {"user_prefix_is_another_name", "alic:h\nalicex:h\nxalice:h\n", 25},
    {"user_as_hash_is_another_line", "bob:alice\n", 10},
    {"empty_name", two + ":h\n", 29},
    {"empty_hash", two + "dave:\n", 29},
    {"second_colon", two + "dave:h:\n", 29},
    {"colon_in_name_and_hash", two + "d:a:v:e\n", 29},
    {"no_colon", two + "dave\n" + two, 29},
    {"blank_line", two + "\n", 29},
    {"crlf", two + "dave:h\r\n", 29},
    // The CR ends one chunk of the fast scan, the newline begins the next.
    {"crlf_across_chunks", "a:" + std::string(61, 'h') + "\r\n" + two + two + two, 0},
    {"cr_elsewhere_is_data", "d\rave:h\rx\n\rb:h\n", 15},
    {"nul", two + std::string("da\0ve:h\n", 8), 29},
    {"nul_in_hash", two + std::string("dave:h\0\n", 8), 29},
    {"longest_line", longest + ":h\n" + two, line_size - 1 + 29},
    {"line_too_long_for_one_read", longest + "u:h\n" + two, 0},
    {"long_line_without_end", two + std::string(3 * line_size, 'x'), 29},
};

INSTANTIATE_ROWS(CountNormalLines, count_cases);

TEST(CountNormalLines, FastScanAgreesWithPlainOnRandomFiles)
{
    // A fixed seed, so that a failure can be run again.
    std::mt19937 random(20261220);  // NOLINT(cert-msc32-c,cert-msc51-cpp)
    const std::string names[] = {"u", "alice", "alic", "xalice", "bob", std::string(70, 'n')};
    const char faults[] = {':', '\n', '\r', '\0'};
    for (int round = 0; round < 2000; ++round) {
        std::string text;
        const int lines = static_cast<int>(random() % 60);
        for (int i = 0; i < lines; ++i) {
            std::string line = names[random() % 6] + ":" + std::string(1 + random() % 20, 'h');
            if (random() % 200 == 0)
                line = std::string(line_size - 3 - random() % 4, 'l') + ":h";
            line += random() % 30 == 0 ? "\r\n" : "\n";
            // Now and then one byte becomes one that matters to the form.
            if (random() % 40 == 0)
                line[random() % line.size()] = faults[random() % 4];
            text += line;
        }
        if (random() % 2 == 0)
            text += names[random() % 6].substr(0, 3);
        const std::string_view user = round % 3 == 0 ? names[5] : names[1];
        ASSERT_EQ(count_normal_lines(text, user), count_normal_lines_plain(text, user))
            << "round " << round;
    }
}

}  // namespace
