#include "acctedit_e2e.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Expected on standard output, with status 2, by the rows that run under the program's own name.
// The two rows that set argv0 spell out their expected text instead, because there the name is
// what follows the last backslash of "C:\TOOLS\ACCTEDIT.EXE".
const std::string usage_text = "usage: acctedit -add    username password\n"
                               "       acctedit -remove username password\n"
                               "       acctedit -passwd username password new_password\n";

const std::string three_users =
    "bob:" + bob_hash + "\nalice:" + alice_hash + "\ncarol:" + carol_hash + "\n";
const std::string long_name(5104, 'u');
// The longest password crypt takes whole, and two it refuses.
const std::string password_511 = "12345678" + std::string(503, 'p');
const std::string password_512 = password_511 + "p";
const std::string password_600 = "12345678" + std::string(592, 'p');

// One run of the program on passwd: a row's "after" is the new contents,
// which must be read-only, with new_hash(password) standing for a fresh hash
// of that password. No row may leave "passwd.tmp" behind.
class Acctedit : public testing::TestWithParam<RunRow> {};

// The parameter is one row of the table below, so a new case needs a new row and no new code.
TEST_P(Acctedit, Run)
{
    // The comparison turns the "@{password}" of a row into a placeholder, matches the text on both
    // sides of it exactly and verifies what lies between with crypt. For "alice:@{secret}" and a
    // newline, the file must hold "alice:", 13 characters that verify "secret", and the newline,
    // 20 bytes in all. Just the first marker is replaced, so a row can carry one new_hash, and no
    // other "@" may come before it.
    check_run(ACCTEDIT_PATH, GetParam(), "passwd", same_with_new_hash);
}

const RunRow rows[] = {
    // The command line.
    {.name = "no_argument", .args = {}, .before = three_users, .out = usage_text, .status = 2},
    {.name = "unknown_option",
     .args = {"-x", "bob", "pw"},
     .before = three_users,
     .out = usage_text,
     .status = 2},
    {.name = "option_with_extra_letters",
     .args = {"-addx", "bob", "pw"},
     .out = usage_text,
     .status = 2},
    {.name = "option_without_minus", .args = {"add", "bob", "pw"}, .out = usage_text, .status = 2},
    {.name = "change_without_new_password",
     .args = {"-passwd", "alice", "secret"},
     .before = three_users,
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
     .before = three_users,
     .err = "ACCTEDIT.EXE: user 'zed' not found - aborted\n",
     .status = 1,
     .argv0 = "C:\\TOOLS\\ACCTEDIT.EXE"},
    {.name = "lone_minus_adds",
     .args = {"-", "dave", "pw"},
     .before = three_users,
     .after = three_users + "dave:" + new_hash("pw") + "\n",
     .mode = 0400},
    {.name = "abbreviated_change",
     .args = {"-p", "alice", "secret", "new"},
     .before = three_users,
     .after = "bob:" + bob_hash + "\nalice:" + new_hash("new") + "\ncarol:" + carol_hash + "\n",
     .mode = 0400},

    // Add.
    {.name = "add_to_missing_file_creates_it",
     .args = {"-add", "alice", "secret"},
     .err = "acctedit: file 'passwd' doesn't exist - created\n",
     .after = "alice:" + new_hash("secret") + "\n",
     .mode = 0400},
    {.name = "add_appends_at_end",
     .args = {"-ad", "dave", "pw"},
     .before = three_users,
     .after = three_users + "dave:" + new_hash("pw") + "\n",
     .mode = 0400},
    // The hash is checked with the whole password, as a server checks it.
    {.name = "add_password_of_511_bytes",
     .args = {"-add", "dave", password_511},
     .before = three_users,
     .after = three_users + "dave:" + new_hash(password_511) + "\n",
     .mode = 0400},
    {.name = "add_password_of_512_bytes_refused_before_any_file",
     .args = {"-add", "dave", password_512},
     .before = three_users,
     .before_mode = 0400,
     .err = "acctedit: password too long for user 'dave' - aborted\n",
     .status = 1},
    {.name = "add_password_of_600_bytes_creates_no_file",
     .args = {"-add", "dave", password_600},
     .err = "acctedit: password too long for user 'dave' - aborted\n",
     .status = 1},
    {.name = "add_of_present_user_checks_no_password",
     .args = {"-add", "carol", "password"},
     .before = three_users,
     .err = "acctedit: user 'carol' already exists - aborted\n",
     .status = 1},
    {.name = "add_longest_name",
     .args = {"-a", long_name, "pw"},
     .err = "acctedit: file 'passwd' doesn't exist - created\n",
     .after = long_name + ":" + new_hash("pw") + "\n",
     .mode = 0400},
    {.name = "add_empty_name_refused_before_any_file",
     .args = {"-add", "", "pw"},
     .err = "acctedit: invalid user name '' - aborted\n",
     .status = 1},
    {.name = "add_name_with_colon_refused",
     .args = {"-add", "a:b", "pw"},
     .before = three_users,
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
     .before = three_users,
     .after = "bob:" + bob_hash + "\ncarol:" + carol_hash + "\n",
     .mode = 0400},
    {.name = "remove_only_user_leaves_empty_file",
     .args = {"-r", "bob", "hunter2"},
     .before = "bob:" + bob_hash + "\n",
     .after = "",
     .mode = 0400},
    {.name = "remove_checks_first_eight_characters_of_600",
     .args = {"-remove", "carol", "password" + std::string(592, 'x')},
     .before = three_users,
     .after = "bob:" + bob_hash + "\nalice:" + alice_hash + "\n",
     .mode = 0400},
    {.name = "remove_wrong_password",
     .args = {"-remove", "alice", "secreT"},
     .before = three_users,
     .err = "acctedit: password doesn't match for user 'alice' - aborted\n",
     .status = 1},
    {.name = "remove_unknown_user",
     .args = {"-remove", "zed", "pw"},
     .before = three_users,
     .err = "acctedit: user 'zed' not found - aborted\n",
     .status = 1},
    {.name = "remove_on_missing_file",
     .args = {"-remove", "bob", "hunter2"},
     .err = "passwd: No such file or directory\n",
     .status = 1},
    {.name = "remove_name_the_format_cannot_hold_is_not_found",
     .args = {"-remove", "", "pw"},
     .before = three_users,
     .err = "acctedit: user '' not found - aborted\n",
     .status = 1},
    {.name = "remove_entry_of_longest_name",
     .args = {"-remove", long_name, "secret"},
     .before = long_name + ":" + alice_hash + "\nbob:" + bob_hash + "\n",
     .after = "bob:" + bob_hash + "\n",
     .mode = 0400},

    // Change.
    {.name = "change_in_place",
     .args = {"-passwd", "alice", "secret", "n3w"},
     .before = three_users,
     .after = "bob:" + bob_hash + "\nalice:" + new_hash("n3w") + "\ncarol:" + carol_hash + "\n",
     .mode = 0400},
    {.name = "change_to_password_of_511_bytes",
     .args = {"-passwd", "alice", "secret", password_511},
     .before = three_users,
     .after =
         "bob:" + bob_hash + "\nalice:" + new_hash(password_511) + "\ncarol:" + carol_hash + "\n",
     .mode = 0400},
    {.name = "change_to_password_of_512_bytes_refused_before_any_file",
     .args = {"-passwd", "alice", "secret", password_512},
     .before = three_users,
     .before_mode = 0400,
     .err = "acctedit: password too long for user 'alice' - aborted\n",
     .status = 1},
    {.name = "change_to_password_of_600_bytes_refused",
     .args = {"-p", "alice", "secret", password_600},
     .before = three_users,
     .err = "acctedit: password too long for user 'alice' - aborted\n",
     .status = 1},
    {.name = "change_wrong_password",
     .args = {"-passwd", "alice", "wrong", "n3w"},
     .before = three_users,
     .err = "acctedit: password doesn't match for user 'alice' - aborted\n",
     .status = 1},
    {.name = "change_unknown_user",
     .args = {"-passwd", "zed", "pw", "n3w"},
     .before = three_users,
     .err = "acctedit: user 'zed' not found - aborted\n",
     .status = 1},
    {.name = "change_checks_first_eight_characters",
     .args = {"-p", "carol", "passwordXYZ", "n"},
     .before = three_users,
     .after = "bob:" + bob_hash + "\nalice:" + alice_hash + "\ncarol:" + new_hash("n") + "\n",
     .mode = 0400},
    {.name = "change_long_password_first_eight_characters",
     .args = {"-p", "carol", "password" + std::string(600, 'x'), "n"},
     .before = three_users,
     .after = "bob:" + bob_hash + "\nalice:" + alice_hash + "\ncarol:" + new_hash("n") + "\n",
     .mode = 0400},
    {.name = "change_long_wrong_password",
     .args = {"-p", "carol", "passwor" + std::string(600, 'x'), "n"},
     .before = three_users,
     .err = "acctedit: password doesn't match for user 'carol' - aborted\n",
     .status = 1},
    {.name = "names_match_case_sensitively",
     .args = {"-p", "Alice", "secret", "n"},
     .before = three_users,
     .err = "acctedit: user 'Alice' not found - aborted\n",
     .status = 1},
    {.name = "read_only_file_replaced",
     .args = {"-p", "bob", "hunter2", "n"},
     .before = three_users,
     .before_mode = 0400,
     .after = "bob:" + new_hash("n") + "\nalice:" + alice_hash + "\ncarol:" + carol_hash + "\n",
     .mode = 0400},
    {.name = "other_scheme_checked_new_hash_traditional",
     .args = {"-p", "eve", "x", "y"},
     .before = "eve:$5$saltsalt$hcyDOxdIg0p3xyqtpHh/v8Ph.am06tQaovp1KpEklb7\n",
     .after = "eve:" + new_hash("y") + "\n",
     .mode = 0400},
    {.name = "locked_hash_never_matches",
     .args = {"-p", "eve", "*", "y"},
     .before = "eve:*\n",
     .err = "acctedit: password doesn't match for user 'eve' - aborted\n",
     .status = 1},
    {.name = "disabled_hash_never_matches",
     .args = {"-r", "eve", "!!"},
     .before = "eve:!!\n",
     .err = "acctedit: password doesn't match for user 'eve' - aborted\n",
     .status = 1},
    {.name = "garbage_hash_never_matches",
     .args = {"-r", "eve", "x"},
     .before = "eve:a\n",
     .err = "acctedit: password doesn't match for user 'eve' - aborted\n",
     .status = 1},

    // The file format.
    {.name = "lenient_lines_written_back_normal",
     .args = {"-r", "alice", "secret"},
     .before = "::bob::" + bob_hash + "\nalice:" + alice_hash + "\ncarol:" + carol_hash + ":",
     .after = "bob:" + bob_hash + "\ncarol:" + carol_hash + "\n",
     .mode = 0400},
    {.name = "blank_line_after_entry_aborts",
     .args = {"-p", "bob", "hunter2", "n"},
     .before = three_users + "\n",
     .err = "acctedit: error while reading file 'passwd' - aborted\n",
     .status = 1},
    {.name = "line_without_colon_aborts_add",
     .args = {"-add", "dave", "pw"},
     .before = "bob\n" + three_users,
     .err = "acctedit: error while reading file 'passwd' - aborted\n",
     .status = 1},
    {.name = "third_field_aborts",
     .args = {"-r", "alice", "secret"},
     .before = three_users + "dave:h:x\n",
     .err = "acctedit: error while reading file 'passwd' - aborted\n",
     .status = 1},
    {.name = "second_entry_of_user_aborts",
     .args = {"-r", "alice", "secret"},
     .before = three_users + "alice:" + alice_hash + "\n",
     .err = "acctedit: user 'alice' already exists - aborted\n",
     .status = 1},
    // The first piece loses its leading colons when written back, which
    // leaves room for its newline in one read.
    {.name = "long_line_read_in_pieces",
     .args = {"-r", "bob", "hunter2"},
     .before = "::::a:" + std::string(5113, 'h') + "bob:" + bob_hash + "\n",
     .after = "a:" + std::string(5113, 'h') + "\n",
     .mode = 0400},
    {.name = "piece_that_would_not_read_back_aborts",
     .args = {"-r", "bob", "hunter2"},
     .before = "a:" + std::string(5117, 'h') + "bob:" + bob_hash + "\n",
     .err = "acctedit: error while reading file 'passwd' - aborted\n",
     .status = 1},
    {.name = "last_line_of_5119_characters_aborts",
     .args = {"-add", "dave", "pw"},
     .before = three_users + "long:" + std::string(5114, 'A'),
     .err = "acctedit: error while reading file 'passwd' - aborted\n",
     .status = 1},
    {.name = "last_line_of_5118_characters_gets_its_newline",
     .args = {"-add", "dave", "pw"},
     .before = three_users + "long:" + std::string(5113, 'A'),
     .after = three_users + "long:" + std::string(5113, 'A') + "\ndave:" + new_hash("pw") + "\n",
     .mode = 0400},
    {.name = "change_of_too_long_name_on_last_line_aborts",
     .args = {"-p", long_name + "u", "secret", "n"},
     .before = three_users + long_name + "u:" + alice_hash,
     .err = "acctedit: error while reading file 'passwd' - aborted\n",
     .status = 1},
    {.name = "remove_of_too_long_name_on_last_line",
     .args = {"-r", long_name + "u", "secret"},
     .before = three_users + long_name + "u:" + alice_hash,
     .after = three_users,
     .mode = 0400},
    {.name = "long_line_leaves_blank_piece",
     .args = {"-r", "bob", "hunter2"},
     .before = "bob:" + bob_hash + "\na:" + std::string(5117, 'h') + "\n",
     .err = "acctedit: error while reading file 'passwd' - aborted\n",
     .status = 1},
    {.name = "crlf_file_read_and_written_with_lf",
     .args = {"-p", "alice", "secret", "n"},
     .before = "bob:" + bob_hash + "\r\nalice:" + alice_hash + "\r\ncarol:" + carol_hash + "\r\n",
     .after = "bob:" + bob_hash + "\nalice:" + new_hash("n") + "\ncarol:" + carol_hash + "\n",
     .mode = 0400},
    {.name = "cr_elsewhere_is_data",
     .args = {"-r", "alice", "secret"},
     .before = "b\rob:h\rh\nalice:" + alice_hash + "\n",
     .after = "b\rob:h\rh\n",
     .mode = 0400},
    // A stored value that ends in CR keeps it: its line goes out ending in
    // CR LF, which reads back as that CR and the line end.
    {.name = "value_ending_in_cr_kept",
     .args = {"-add", "carol", "pw"},
     .before = "bob:" + bob_hash + "\nalice:\r\r\n",
     .after = "bob:" + bob_hash + "\nalice:\r\r\ncarol:" + new_hash("pw") + "\n",
     .mode = 0400},
    {.name = "hash_ending_in_cr_kept",
     .args = {"-add", "carol", "pw"},
     .before = "alice:" + alice_hash + "\r\r\nbob:" + bob_hash + "\n",
     .after = "alice:" + alice_hash + "\r\r\nbob:" + bob_hash + "\ncarol:" + new_hash("pw") + "\n",
     .mode = 0400},
    {.name = "value_of_cr_before_trailing_colon_kept",
     .args = {"-r", "bob", "hunter2"},
     .before = "alice:\r:\nbob:" + bob_hash + "\n",
     .after = "alice:\r\r\n",
     .mode = 0400},
    {.name = "value_of_cr_on_last_line_kept",
     .args = {"-r", "bob", "hunter2"},
     .before = "bob:" + bob_hash + "\nalice:\r",
     .after = "alice:\r\r\n",
     .mode = 0400},
    {.name = "value_of_cr_before_nul_kept",
     .args = {"-r", "bob", "hunter2"},
     .before = "bob:" + bob_hash + "\nalice:\r" + std::string(1, '\0') + "x\n",
     .after = "alice:\r\r\n",
     .mode = 0400},
    // A hash that ends in CR never matches: crypt gives none.
    {.name = "hash_ending_in_cr_does_not_match",
     .args = {"-p", "alice", "secret", "x"},
     .before = "alice:" + alice_hash + "\r\r\nbob:" + bob_hash + "\n",
     .err = "acctedit: password doesn't match for user 'alice' - aborted\n",
     .status = 1},
    // 5118 characters and the line end fill one read; what the line says
    // ends at the NUL, and the CR LF still ends it.
    {.name = "longest_line_with_nul_after_hash",
     .args = {"-r", "bob", "hunter2"},
     .before = "a:" + alice_hash + '\0' + std::string(5118 - 16, 'x') + "\nbob:" + bob_hash + "\n",
     .after = "a:" + alice_hash + "\n",
     .mode = 0400},
    {.name = "longest_crlf_line_with_nul_after_hash",
     .args = {"-r", "bob", "hunter2"},
     .before =
         "a:" + alice_hash + '\0' + std::string(5118 - 16, 'x') + "\r\nbob:" + bob_hash + "\r\n",
     .after = "a:" + alice_hash + "\n",
     .mode = 0400},
};

INSTANTIATE_ROWS(Acctedit, rows);

// The longest password a server can check is added, and the entry written
// for it is found again under it.
TEST(LongPassword, AddedAt511BytesIsRemovedWithIt)
{
    const ScratchDir dir;
    write_file(dir.file("passwd"), three_users);
    const Outcome added = run(acctedit_in(dir, {"-add", "dave", password_511}));
    EXPECT_EQ(added.err, "");
    ASSERT_EQ(added.exit_code, 0);
    const Outcome removed = run(acctedit_in(dir, {"-remove", "dave", password_511}));
    EXPECT_EQ(removed.err, "");
    EXPECT_EQ(removed.exit_code, 0);
    EXPECT_EQ(read_file(dir.file("passwd")), three_users);
    EXPECT_FALSE(file_exists(dir.file("passwd.tmp")));
}

// A passwd past 2 GiB, of entries with long names: the password of its last
// user changes, and every byte before that entry stays as it was.
TEST(LargeFile, LastPasswordPast2GiBChanges)
{
    constexpr unsigned long long size = (2ULL << 30) + (1U << 20);
    const ScratchDir dir;
    if (const std::string skip = large_file_skip(dir.path, 2 * size); !skip.empty())
        GTEST_SKIP() << skip;
    unsigned long long kept = 0;
    {
        std::ofstream passwd(dir.file("passwd"), std::ios::binary);
        std::string lines;
        for (int i = 0; kept < size; ++i) {
            lines += std::string(5000, 'n') + std::to_string(i) + ":" + bob_hash + "\n";
            if (lines.size() >= (1U << 20) || kept + lines.size() >= size) {
                passwd.write(lines.data(), static_cast<std::streamsize>(lines.size()));
                kept += lines.size();
                lines.clear();
            }
        }
        passwd << "last:" << alice_hash << "\n";
        ASSERT_TRUE(passwd.flush());
    }
    // The old file stays under a second name, for comparing after the rename.
    ASSERT_EQ(link(dir.file("passwd").c_str(), dir.file("old").c_str()), 0);

    const Outcome outcome = run(acctedit_in(dir, {"-passwd", "last", "secret", "n"}));
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.exit_code, 0);
    EXPECT_EQ(cmp_files(dir.file("old"), dir.file("passwd"), kept), "");
    std::ifstream passwd(dir.file("passwd"), std::ios::binary);
    passwd.seekg(static_cast<std::streamoff>(kept));
    const std::string last{std::istreambuf_iterator<char>(passwd), {}};
    EXPECT_TRUE(matches_with_new_hash(last, "last:@\n", "n")) << last;
}

}  // namespace
