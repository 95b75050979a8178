/*
 * Checks two steps of reading the command line: choosing the update mode from the option and the
 * argument count, and taking the passwords out of argv. Each step has a table of rows and one test
 * body that builds an argv from a row, calls the function under test and compares the result. The
 * steps are tested apart: the mode given to take_passwords comes from the row, not from
 * choose_mode.
 */
#include "command_line.h"

#include "rows.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using rows::PrintTo;

struct OptionCase {
    const char* name;
    std::vector<const char*> args;  // after the program name
    UpdateMode expected;
};

class ChooseMode : public testing::TestWithParam<OptionCase> {};

TEST_P(ChooseMode, MatchesLeadingPartAndCount)
{
    std::vector<const char*> argv{"acctedit"};
    argv.insert(argv.end(), GetParam().args.begin(), GetParam().args.end());
    // Counted before the terminating null goes in, as main gets it: {"-add", "u", "p"} gives argc
    // 4 and five entries in argv.
    const int argc = static_cast<int>(argv.size());
    argv.push_back(nullptr);
    EXPECT_EQ(choose_mode(argc, argv.data()), GetParam().expected);
}

// An option matches when it is a leading part of a full name, so "-ad" picks add and "-addx" picks
// nothing. "-" and "" begin all three names, and the rows settle that on add.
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

INSTANTIATE_ROWS(ChooseMode, option_cases);

struct PasswordsCase {
    const char* name;
    UpdateMode mode;
    std::vector<std::string> args;  // argv[1] on
    const char* password;
    const char* new_password;  // null when the mode takes none
};

class TakePasswords : public testing::TestWithParam<PasswordsCase> {};

TEST_P(TakePasswords, CopiesThemAndBlanksThemInArgv)
{
    const PasswordsCase& row = GetParam();
    std::vector<std::string> args = row.args;
    std::vector<char*> argv{nullptr};
    // By reference, since the pointers must lead into args, where the blanking is looked for
    // below; args must not grow afterwards, or they would dangle. Slot 0 stays null, so args[i] is
    // argv[i + 1].
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    Passwords passwords;
    ASSERT_TRUE(take_passwords(row.mode, argv.data(), passwords));
    EXPECT_STREQ(passwords.password, row.password);
    if (row.new_password == nullptr)
        EXPECT_EQ(passwords.new_password, nullptr);
    else
        EXPECT_STREQ(passwords.new_password, row.new_password);
    // The user name stays; every byte of each password is overwritten.
    EXPECT_EQ(args[1], row.args[1]);
    // Compared over the full old length, so a password merely cut at its first byte fails:
    // "hunter2" must become seven NULs.
    for (std::size_t i = 2; i < args.size(); ++i)
        EXPECT_EQ(args[i], std::string(row.args[i].size(), '\0')) << i;
    std::free(passwords.copy);
}

const PasswordsCase passwords_cases[] = {
    {"add", UpdateMode::add, {"-add", "bob", "hunter2"}, "hunter2", nullptr},
    {"remove", UpdateMode::remove, {"-r", "bob", "hunter2"}, "hunter2", nullptr},
    {"change_both",
     UpdateMode::change,
     {"-p", "bob", "old", "new password"},
     "old",
     "new password"},
    {"empty_password", UpdateMode::add, {"-add", "bob", ""}, "", nullptr},
};

INSTANTIATE_ROWS(TakePasswords, passwords_cases);

}  // namespace
