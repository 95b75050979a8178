// Everyday scripts run through the built runner and through the interpreter's
// own front end, regina, each in a scratch directory of its own: the runner
// must give the same output and leave the same files, and where regina ends
// abnormally (a REXX error, or the return code 255), the same error text
// followed by the runner's SIGINT line and status 3.

#include "process.h"
#include "regina.h"
#include "rows.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using rows::PrintTo;

// Its fields stand in the order a row reads, not in the order that packs best.
struct AlikeCase {  // NOLINT(clang-analyzer-optin.performance.Padding)
    const char* name;
    const char* script;  // in the scripts folder "alike"
    std::vector<std::string> args;
    bool rexx_error;             // whether regina ends it with a REXX error
    int closed = -1;             // the standard descriptor closed at the start, if any
    bool needs_regutil = false;  // whether it loads regina's function library regutil
};

// Runs the row's script from the scripts folder "alike" through program.
ScriptRun run_alike(const std::string& program, const AlikeCase& row)
{
    const std::string text = read_file(std::string(SCRIPTEXEC_SCRIPTS) + "/alike/" + row.script);
    return run_script_copy(program, row.script, text, row.args, row.closed);
}

// True when the last line of err is the interpreter's report of a REXX
// error, "Error N running ...".
bool ended_with_error(const std::string& err)
{
    if (err.empty() || err.back() != '\n')
        return false;
    const size_t newline = err.rfind('\n', err.size() - 2);
    const std::string last = err.substr(newline == std::string::npos ? 0 : newline + 1);
    return last.rfind("Error ", 0) == 0 && last.find(" running \"") != std::string::npos;
}

class LikeRegina : public testing::TestWithParam<AlikeCase> {};

TEST_P(LikeRegina, SameOutputErrorTextStatusAndFiles)
{
    if (regina_path().empty())
        GTEST_SKIP() << "regina is not installed (package regina-rexx)";
    const AlikeCase& row = GetParam();
    if (row.closed >= 0) {
        if (const std::string why = why_standard_descriptors_cannot_be_closed(); !why.empty())
            GTEST_SKIP() << why;
    }
    if (row.needs_regutil && !why_regutil_cannot_be_loaded().empty())
        GTEST_SKIP() << why_regutil_cannot_be_loaded();
    const ScriptRun their_run = run_alike(regina_path(), row);
    const ScriptRun our_run = run_alike(SCRIPTEXEC_PATH, row);
    const Outcome& theirs = their_run.outcome;
    const Outcome& ours = our_run.outcome;

    ASSERT_EQ(ended_with_error(theirs.err), row.rexx_error) << theirs.err;
    EXPECT_EQ(ours.out, theirs.out);
    EXPECT_EQ(our_run.files, their_run.files);
    if (row.rexx_error || theirs.exit_code == 255) {
        EXPECT_EQ(ours.err, theirs.err + "scriptexec: *** [SIGINT] ***\n");
        EXPECT_EQ(ours.exit_code, 3);
    } else {
        EXPECT_EQ(ours.err, theirs.err);
        EXPECT_EQ(ours.exit_code, theirs.exit_code);
    }
}

const AlikeCase alike_cases[] = {
    {"host_commands_and_rc", "build_report.rexx", {}, false},
    {"address_by_name", "environments.rexx", {}, false},
    {"parse_arg_of_one_argument", "greet.rexx", {"Ada  how are you"}, false},
    {"parse_arg_of_no_argument", "greet.rexx", {}, false},
    {"queue_push_and_pull", "stack.rexx", {}, false},
    {"lineout_then_linein", "notes.rexx", {}, false},
    {"signal_on_error", "cleanup_on_error.rexx", {}, false},
    {"command_not_found", "missing_command.rexx", {}, false},
    {"interpret", "calculator.rexx", {}, false},
    {"error_at_parse_time", "unbalanced.rexx", {}, true},
    {"error_at_run_time", "average.rexx", {}, true},
    // The libraries a script loads finish their work at an abnormal end.
    {"library_file_whole_after_exit_255", "ini_then_exit_255.rexx", {}, false, -1, true},
    {"library_file_whole_after_an_error", "ini_then_error.rexx", {}, true, -1, true},
    // A command sees the standard streams as the caller left them.
    {"command_reads_closed_standard_input", "read_input.rexx", {}, false, 0},
    {"command_finds_standard_output_closed", "test_output.rexx", {}, false, 1},
    {"command_writes_to_closed_standard_error", "write_error.rexx", {}, false, 2},
};

INSTANTIATE_ROWS(LikeRegina, alike_cases);

}  // namespace
