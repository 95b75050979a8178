/*
 * Runs count_normal_lines for the user alice over a table of texts and compares the byte count it
 * returns. A row that starts with two and expects 29 shows that the scan accepts those good lines
 * and stops at their end.
 */
#include "normal_lines.h"

#include "password_line.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct CountCase {
    const char* name;
    std::string text;
    std::size_t count;  // bytes of whole lines written back unchanged
};

// Found by GoogleTest through argument-dependent lookup, so a failure shows the row's name instead
// of its bytes.
void PrintTo(const CountCase& row, std::ostream* os)
{
    *os << row.name;
}

class CountNormalLines : public testing::TestWithParam<CountCase> {};

TEST_P(CountNormalLines, StopsAtTheFirstLineThatNeedsALook)
{
    EXPECT_EQ(count_normal_lines(GetParam().text, "alice"), GetParam().count);
}

const std::string two = "bob:hash1234567\ncarol:hash12\n";  // 29 bytes
// 5116 bytes: with ":h\n" the line has 5119, line_size - 1, and passes; one more 'u' makes it 5120
// and the count 0.
const std::string longest(line_size - 4, 'u');              // with ":h\n", one full read

const CountCase count_cases[] = {
    {"empty", "", 0},
    {"all_normal", two, 29},
    {"unfinished_line_left", two + "dave:h", 29},
    {"user_stops", two + "alice:h\n" + two, 29},
    {"user_prefix_is_another_name", "alic:h\nalicex:h\n", 16},
    {"empty_name", two + ":h\n", 29},
    {"empty_hash", two + "dave:\n", 29},
    {"second_colon", two + "dave:h:\n", 29},
    {"no_colon", two + "dave\n" + two, 29},
    {"blank_line", two + "\n", 29},
    {"crlf", two + "dave:h\r\n", 29},
    {"cr_elsewhere_is_data", "d\rave:h\rx\n", 10},
    {"nul", two + std::string("da\0ve:h\n", 8), 29},
    {"longest_line", longest + ":h\n" + two, line_size - 1 + 29},
    {"line_too_long_for_one_read", longest + "u:h\n" + two, 0},
    {"long_line_without_end", two + std::string(3 * line_size, 'x'), 29},
};

INSTANTIATE_TEST_SUITE_P(Table, CountNormalLines, testing::ValuesIn(count_cases),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
