/*
 * Checks program_name against a table of paths, one test for each row.
 */
#include "argv0.h"

#include "rows.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct NameCase {
    const char* name;
    const char* path;
    const char* expected;
};

using rows::PrintTo;

class ProgramName : public testing::TestWithParam<NameCase> {};

TEST_P(ProgramName, CutsAfterTheRightSeparator)
{
    // Made a std::string so that the characters are compared, not the pointers.
    EXPECT_EQ(std::string(program_name(GetParam().path)), GetParam().expected);
}

// Rows with two kinds of separator tell rank from position: in "a\b/c" the backslash is tried
// first, so the later slash stays in the name. A path that ends in its separator gives an empty
// name, not the whole path.
const NameCase name_cases[] = {
    {"bare", "acctedit", "acctedit"},
    {"empty", "", ""},
    {"slash", "bin/acctedit", "acctedit"},
    {"absolute", "/usr/local/bin/acctedit", "acctedit"},
    {"drive_and_backslashes", "C:\\TOOLS\\ACCTEDIT.EXE", "ACCTEDIT.EXE"},
    {"colon_only", "C:ACCTEDIT.EXE", "ACCTEDIT.EXE"},
    {"backslash_wins_over_later_slash", "a\\b/c", "b/c"},
    {"backslash_wins_over_later_colon", "a\\b:c", "b:c"},
    {"slash_wins_over_later_colon", "a/b:c", "b:c"},
    {"slash_wins_over_earlier_colon", "c:d/e", "e"},
    {"last_of_several_backslashes", "a\\b\\c\\d", "d"},
    {"trailing_separator", "bin/", ""},
};

INSTANTIATE_ROWS(ProgramName, name_cases);

}  // namespace
