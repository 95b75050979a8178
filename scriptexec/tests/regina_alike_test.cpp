// Everyday scripts run through the built runner and through the interpreter's
// own front end, regina, each in a scratch directory of its own: the runner
// must give the same output, and where regina ends with a REXX error, the
// same error text followed by the runner's SIGINT line and status 3.

#include "process.h"
#include "rows.h"
#include "scratch.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

using rows::PrintTo;

// Returns the path of the program called name along PATH, or "" when there
// is none.
std::string on_path(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::string_view dirs = path != nullptr ? path : "/usr/bin:/bin";
    while (!dirs.empty()) {
        const size_t colon = dirs.find(':');
        const std::string dir(dirs.substr(0, colon));
        std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
        dirs.remove_prefix(colon == std::string_view::npos ? dirs.size() : colon + 1);
    }
    return "";
}

// Returns text with every occurrence of dir replaced by "@", so that the
// messages of runs in two scratch directories compare.
std::string without_dir(std::string text, const std::string& dir)
{
    for (size_t at = text.find(dir); at != std::string::npos; at = text.find(dir, at + 1))
        text.replace(at, dir.size(), "@");
    return text;
}

// Runs the test script name, copied into a fresh scratch directory as
// ./name, through program with the given arguments after it.
Outcome run_copy(const std::string& program, const std::string& name,
                 const std::vector<std::string>& args)
{
    ScratchDir scratch;
    write_file(scratch.file(name), read_file(std::string(SCRIPTEXEC_SCRIPTS) + "/alike/" + name));
    Command command;
    command.program = program;
    command.argv = {program, "./" + name};
    command.argv.insert(command.argv.end(), args.begin(), args.end());
    command.dir = scratch.path;
    Outcome outcome = run(command);
    char resolved[PATH_MAX];
    const std::string dir = realpath(scratch.path.c_str(), resolved) ? resolved : scratch.path;
    outcome.out = without_dir(outcome.out, dir);
    outcome.err = without_dir(outcome.err, dir);
    return outcome;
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

struct AlikeCase {
    const char* name;
    const char* script;  // in the scripts folder "alike"
    std::vector<std::string> args;
    bool rexx_error;  // whether regina ends it with a REXX error
};

class LikeRegina : public testing::TestWithParam<AlikeCase> {};

TEST_P(LikeRegina, SameOutputErrorTextAndStatus)
{
    static const std::string regina = on_path("regina");
    if (regina.empty())
        GTEST_SKIP() << "regina is not installed (package regina-rexx)";
    const AlikeCase& row = GetParam();
    const Outcome theirs = run_copy(regina, row.script, row.args);
    const Outcome ours = run_copy(SCRIPTEXEC_PATH, row.script, row.args);

    ASSERT_EQ(ended_with_error(theirs.err), row.rexx_error) << theirs.err;
    EXPECT_EQ(ours.out, theirs.out);
    if (row.rexx_error) {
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
    {"error_at_run_time", "average.rexx", {}, true},
};

INSTANTIATE_ROWS(LikeRegina, alike_cases);

}  // namespace
