/*
 * Calls choose_mode with command lines built from a table and compares the operation it returns.
 * The rows cover full names, shortened names, names that match nothing and wrong argument counts.
 * Each row leaves out the program name, which the test puts in front.
 */
#include "options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct OptionCase {
    const char* name;
    std::vector<const char*> args;  // after the program name
    UpdateMode expected;
};

void PrintTo(const OptionCase& row, std::ostream* os)
{
    *os << row.name;
}

class ChooseMode : public testing::TestWithParam<OptionCase> {};

TEST_P(ChooseMode, MatchesLeadingPartAndCount)
{
    std::vector<const char*> argv{"acctedit"};
    argv.insert(argv.end(), GetParam().args.begin(), GetParam().args.end());
    const int argc = static_cast<int>(argv.size());
    // Added after argc is taken, so the null that ends argv, as in main, is not counted.
    argv.push_back(nullptr);
    EXPECT_EQ(choose_mode(argc, argv.data()), GetParam().expected);
}

// argc is one more than the number of arguments listed: add_full has three and gives 4, as -add
// needs, while change_too_few also gives 4 and is refused because -passwd needs 5.
const OptionCase option_cases[] = {
    {"no_argument", {}, UpdateMode::none},
    {"add_full", {"-add", "u", "p"}, UpdateMode::add},
    {"add_a", {"-a", "u", "p"}, UpdateMode::add},
    {"add_ad", {"-ad", "u", "p"}, UpdateMode::add},
    {"lone_minus_is_add", {"-", "u", "p"}, UpdateMode::add},
    {"empty_is_add", {"", "u", "p"}, UpdateMode::add},
    {"remove_full", {"-remove", "u", "p"}, UpdateMode::remove},
    {"remove_r", {"-r", "u", "p"}, UpdateMode::remove},
    {"remove_rem", {"-rem", "u", "p"}, UpdateMode::remove},
    {"change_full", {"-passwd", "u", "p", "n"}, UpdateMode::change},
    {"change_p", {"-p", "u", "p", "n"}, UpdateMode::change},
    {"change_pass", {"-pass", "u", "p", "n"}, UpdateMode::change},
    {"longer_than_option", {"-addx", "u", "p"}, UpdateMode::none},
    {"no_minus", {"add", "u", "p"}, UpdateMode::none},
    {"unknown", {"-x", "u", "p"}, UpdateMode::none},
    {"case_counts", {"-ADD", "u", "p"}, UpdateMode::none},
    {"add_too_few", {"-add", "u"}, UpdateMode::none},
    {"add_too_many", {"-add", "u", "p", "x"}, UpdateMode::none},
    {"remove_too_many", {"-remove", "u", "p", "x"}, UpdateMode::none},
    {"change_too_few", {"-passwd", "u", "p"}, UpdateMode::none},
    {"change_too_many", {"-passwd", "u", "p", "n", "x"}, UpdateMode::none},
    {"option_alone", {"-add"}, UpdateMode::none},
    // The empty string picks add, and then the count of add decides.
    {"empty_with_change_count", {"", "u", "p", "n"}, UpdateMode::none},
};

// GoogleTest wants these names unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, ChooseMode, testing::ValuesIn(option_cases),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
