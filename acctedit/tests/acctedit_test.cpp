#include "acctedit_e2e.h"
#include "rows.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using rows::PrintTo;

const std::string usage_text = "usage: acctedit -add    username password\n"
                               "       acctedit -remove username password\n"
                               "       acctedit -passwd username password new_password\n";

const std::string three_users =
    "bob:" + bob_hash + "\nalice:" + alice_hash + "\ncarol:" + carol_hash + "\n";
const std::string long_name(5104, 'u');

// One run of the program. A passwd left out is absent before the run; an
// "after" left out means passwd must be exactly as before, in bytes and
// mode. Otherwise "after" is its new contents, an "@" standing for a new
// hash that must verify new_password, and its mode must be 0400. No row may
// leave "passwd.tmp" behind.
struct Row {
    const char* name;
    std::vector<std::string> args{};
    std::optional<std::string> passwd{};
    std::string out{};
    std::string err{};
    int status = 0;
    mode_t mode = 0644;
    std::optional<std::string> after{};
    const char* new_password = nullptr;
    const char* argv0 = nullptr;  // when the program is started under another name
};

class Acctedit : public testing::TestWithParam<Row> {};

TEST_P(Acctedit, Run)
{
    const Row& row = GetParam();
    const ScratchDir dir;
    const std::string passwd = dir.file("passwd");
    if (row.passwd)
        write_file(passwd, *row.passwd, row.mode);

    Command command = acctedit_in(dir, row.args);
    if (row.argv0 != nullptr) {
        command.program = command.argv[0];
        command.argv[0] = row.argv0;
    }
    const Outcome outcome = run(command);

    EXPECT_EQ(outcome.out, row.out);
    EXPECT_EQ(outcome.err, row.err);
    EXPECT_EQ(outcome.exit_code, row.status);
    EXPECT_FALSE(file_exists(dir.file("passwd.tmp")));
    if (row.after) {
        EXPECT_TRUE(matches_with_new_hash(read_file(passwd), *row.after, row.new_password))
            << "passwd holds:\n"
            << read_file(passwd);
        EXPECT_EQ(file_mode(passwd), 0400U);
    } else if (row.passwd) {
        EXPECT_EQ(read_file(passwd), *row.passwd);
        EXPECT_EQ(file_mode(passwd), row.mode);
    } else {
        EXPECT_FALSE(file_exists(passwd));
    }
}

const Row rows[] = {
    // The command line.
    {.name = "no_argument", .args = {}, .passwd = three_users, .out = usage_text, .status = 2},
    {.name = "unknown_option",
     .args = {"-x", "bob", "pw"},
     .passwd = three_users,
     .out = usage_text,
     .status = 2},
    {.name = "option_with_extra_letters",
     .args = {"-addx", "bob", "pw"},
     .out = usage_text,
     .status = 2},
    {.name = "option_without_minus", .args = {"add", "bob", "pw"}, .out = usage_text, .status = 2},
    {.name = "change_without_new_password",
     .args = {"-passwd", "alice", "secret"},
     .passwd = three_users,
     .out = usage_text,
     .status = 2},
    {.name = "add_with_extra_argument",
     .args = {"-add", "dave", "pw", "more"},
     .out = usage_text,
     .status = 2},
    {.name = "usage_names_program_by_rule",
     .args = {},
     .out = "usage: ACCTEDIT.EXE -add    username password\n"
            "       ACCTEDIT.EXE -remove username password\n"
            "       ACCTEDIT.EXE -passwd username password new_password\n",
     .status = 2,
     .argv0 = "C:\\TOOLS\\ACCTEDIT.EXE"},
    {.name = "messages_name_program_by_rule",
     .args = {"-r", "zed", "pw"},
     .passwd = three_users,
     .err = "ACCTEDIT.EXE: user 'zed' not found - aborted\n",
     .status = 1,
     .argv0 = "C:\\TOOLS\\ACCTEDIT.EXE"},
    {.name = "lone_minus_adds",
     .args = {"-", "dave", "pw"},
     .passwd = three_users,
     .after = three_users + "dave:@\n",
     .new_password = "pw"},
    {.name = "abbreviated_change",
     .args = {"-p", "alice", "secret", "new"},
     .passwd = three_users,
     .after = "bob:" + bob_hash + "\nalice:@\ncarol:" + carol_hash + "\n",
     .new_password = "new"},

    // Add.
    {.name = "add_to_missing_file_creates_it",
     .args = {"-add", "alice", "secret"},
     .err = "acctedit: file 'passwd' doesn't exist - created\n",
     .after = "alice:@\n",
     .new_password = "secret"},
    {.name = "add_appends_at_end",
     .args = {"-ad", "dave", "pw"},
     .passwd = three_users,
     .after = three_users + "dave:@\n",
     .new_password = "pw"},
    {.name = "add_long_password_hashes_first_eight_characters",
     .args = {"-add", "dave", "12345678" + std::string(600, 'p')},
     .passwd = three_users,
     .after = three_users + "dave:@\n",
     .new_password = "12345678"},
    {.name = "add_of_present_user_checks_no_password",
     .args = {"-add", "carol", "password"},
     .passwd = three_users,
     .err = "acctedit: user 'carol' already exists - aborted\n",
     .status = 1},
    {.name = "add_longest_name",
     .args = {"-a", long_name, "pw"},
     .err = "acctedit: file 'passwd' doesn't exist - created\n",
     .after = long_name + ":@\n",
     .new_password = "pw"},
    {.name = "add_empty_name_refused_before_any_file",
     .args = {"-add", "", "pw"},
     .err = "acctedit: invalid user name '' - aborted\n",
     .status = 1},
    {.name = "add_name_with_colon_refused",
     .args = {"-add", "a:b", "pw"},
     .passwd = three_users,
     .err = "acctedit: invalid user name 'a:b' - aborted\n",
     .status = 1},
    {.name = "add_name_with_newline_refused",
     .args = {"-add", "a\nb", "pw"},
     .err = "acctedit: invalid user name 'a\nb' - aborted\n",
     .status = 1},
    {.name = "add_too_long_name_refused",
     .args = {"-add", long_name + "u", "pw"},
     .err = "acctedit: invalid user name '" + long_name + "u' - aborted\n",
     .status = 1},

    // Remove.
    {.name = "remove_keeps_the_others_in_order",
     .args = {"-remove", "alice", "secret"},
     .passwd = three_users,
     .after = "bob:" + bob_hash + "\ncarol:" + carol_hash + "\n"},
    {.name = "remove_only_user_leaves_empty_file",
     .args = {"-r", "bob", "hunter2"},
     .passwd = "bob:" + bob_hash + "\n",
     .after = ""},
    {.name = "remove_wrong_password",
     .args = {"-remove", "alice", "secreT"},
     .passwd = three_users,
     .err = "acctedit: password doesn't match for user 'alice' - aborted\n",
     .status = 1},
    {.name = "remove_unknown_user",
     .args = {"-remove", "zed", "pw"},
     .passwd = three_users,
     .err = "acctedit: user 'zed' not found - aborted\n",
     .status = 1},
    {.name = "remove_on_missing_file",
     .args = {"-remove", "bob", "hunter2"},
     .err = "passwd: No such file or directory\n",
     .status = 1},
    {.name = "remove_name_the_format_cannot_hold_is_not_found",
     .args = {"-remove", "", "pw"},
     .passwd = three_users,
     .err = "acctedit: user '' not found - aborted\n",
     .status = 1},
    {.name = "remove_entry_of_longest_name",
     .args = {"-remove", long_name, "secret"},
     .passwd = long_name + ":" + alice_hash + "\nbob:" + bob_hash + "\n",
     .after = "bob:" + bob_hash + "\n"},

    // Change.
    {.name = "change_in_place",
     .args = {"-passwd", "alice", "secret", "n3w"},
     .passwd = three_users,
     .after = "bob:" + bob_hash + "\nalice:@\ncarol:" + carol_hash + "\n",
     .new_password = "n3w"},
    {.name = "change_wrong_password",
     .args = {"-passwd", "alice", "wrong", "n3w"},
     .passwd = three_users,
     .err = "acctedit: password doesn't match for user 'alice' - aborted\n",
     .status = 1},
    {.name = "change_unknown_user",
     .args = {"-passwd", "zed", "pw", "n3w"},
     .passwd = three_users,
     .err = "acctedit: user 'zed' not found - aborted\n",
     .status = 1},
    {.name = "change_checks_first_eight_characters",
     .args = {"-p", "carol", "passwordXYZ", "n"},
     .passwd = three_users,
     .after = "bob:" + bob_hash + "\nalice:" + alice_hash + "\ncarol:@\n",
     .new_password = "n"},
    {.name = "change_long_password_first_eight_characters",
     .args = {"-p", "carol", "password" + std::string(600, 'x'), "n"},
     .passwd = three_users,
     .after = "bob:" + bob_hash + "\nalice:" + alice_hash + "\ncarol:@\n",
     .new_password = "n"},
    {.name = "change_long_wrong_password",
     .args = {"-p", "carol", "passwor" + std::string(600, 'x'), "n"},
     .passwd = three_users,
     .err = "acctedit: password doesn't match for user 'carol' - aborted\n",
     .status = 1},
    {.name = "names_match_case_sensitively",
     .args = {"-p", "Alice", "secret", "n"},
     .passwd = three_users,
     .err = "acctedit: user 'Alice' not found - aborted\n",
     .status = 1},
    {.name = "read_only_file_replaced",
     .args = {"-p", "bob", "hunter2", "n"},
     .passwd = three_users,
     .mode = 0400,
     .after = "bob:@\nalice:" + alice_hash + "\ncarol:" + carol_hash + "\n",
     .new_password = "n"},
    {.name = "other_scheme_checked_new_hash_traditional",
     .args = {"-p", "eve", "x", "y"},
     .passwd = "eve:$5$saltsalt$hcyDOxdIg0p3xyqtpHh/v8Ph.am06tQaovp1KpEklb7\n",
     .after = "eve:@\n",
     .new_password = "y"},
    {.name = "locked_hash_never_matches",
     .args = {"-p", "eve", "*", "y"},
     .passwd = "eve:*\n",
     .err = "acctedit: password doesn't match for user 'eve' - aborted\n",
     .status = 1},
    {.name = "disabled_hash_never_matches",
     .args = {"-r", "eve", "!!"},
     .passwd = "eve:!!\n",
     .err = "acctedit: password doesn't match for user 'eve' - aborted\n",
     .status = 1},
    {.name = "garbage_hash_never_matches",
     .args = {"-r", "eve", "x"},
     .passwd = "eve:a\n",
     .err = "acctedit: password doesn't match for user 'eve' - aborted\n",
     .status = 1},

    // The file format.
    {.name = "lenient_lines_written_back_normal",
     .args = {"-r", "alice", "secret"},
     .passwd = "::bob::" + bob_hash + "\nalice:" + alice_hash + "\ncarol:" + carol_hash + ":",
     .after = "bob:" + bob_hash + "\ncarol:" + carol_hash + "\n"},
    {.name = "blank_line_after_entry_aborts",
     .args = {"-p", "bob", "hunter2", "n"},
     .passwd = three_users + "\n",
     .err = "acctedit: error while reading file 'passwd' - aborted\n",
     .status = 1},
    {.name = "line_without_colon_aborts_add",
     .args = {"-add", "dave", "pw"},
     .passwd = "bob\n" + three_users,
     .err = "acctedit: error while reading file 'passwd' - aborted\n",
     .status = 1},
    {.name = "third_field_aborts",
     .args = {"-r", "alice", "secret"},
     .passwd = three_users + "dave:h:x\n",
     .err = "acctedit: error while reading file 'passwd' - aborted\n",
     .status = 1},
    {.name = "second_entry_of_user_aborts",
     .args = {"-r", "alice", "secret"},
     .passwd = three_users + "alice:" + alice_hash + "\n",
     .err = "acctedit: user 'alice' already exists - aborted\n",
     .status = 1},
    {.name = "long_line_read_in_pieces",
     .args = {"-r", "bob", "hunter2"},
     .passwd = "a:" + std::string(5117, 'h') + "bob:" + bob_hash + "\n",
     .after = "a:" + std::string(5117, 'h') + "\n"},
    {.name = "long_line_leaves_blank_piece",
     .args = {"-r", "bob", "hunter2"},
     .passwd = "bob:" + bob_hash + "\na:" + std::string(5117, 'h') + "\n",
     .err = "acctedit: error while reading file 'passwd' - aborted\n",
     .status = 1},
    {.name = "crlf_file_read_and_written_with_lf",
     .args = {"-p", "alice", "secret", "n"},
     .passwd = "bob:" + bob_hash + "\r\nalice:" + alice_hash + "\r\ncarol:" + carol_hash + "\r\n",
     .after = "bob:" + bob_hash + "\nalice:@\ncarol:" + carol_hash + "\n",
     .new_password = "n"},
    {.name = "cr_elsewhere_is_data",
     .args = {"-r", "alice", "secret"},
     .passwd = "b\rob:h\rh\nalice:" + alice_hash + "\n",
     .after = "b\rob:h\rh\n"},
};

INSTANTIATE_ROWS(Acctedit, rows);

}  // namespace
