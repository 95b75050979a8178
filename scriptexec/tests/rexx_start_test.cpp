// Unit tests of rexx_start: the RunStatus words and the refusals that a
// process's exit status does not show, and the handlers it leaves in place.

#include "argv0.h"
#include "rexx_start.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int untouched = 12345;

// Runs rexx_start on the test script name with args. Returns its result
// and leaves the RunStatus in *status.
int start_script(const std::string& name, std::vector<std::string> args, int* status)
{
    std::string script = std::string(SCRIPTEXEC_SCRIPTS) + "/" + name;
    std::vector<char*> vector{script.data()};
    for (std::string& arg : args)
        vector.push_back(arg.data());
    vector.push_back(nullptr);
    return rexx_start(static_cast<int>(vector.size() - 1), vector.data(), status);
}

struct StatusCase {
    const char* name;
    const char* script;
    std::vector<std::string> args;
    int run_status;
};

void PrintTo(const StatusCase& row, std::ostream* os)
{
    *os << row.name;
}

class RunStatus : public testing::TestWithParam<StatusCase> {};

TEST_P(RunStatus, IsTheReturnCodeTimes256OrAnAbnormalEnd)
{
    int status = untouched;
    ASSERT_EQ(start_script(GetParam().script, GetParam().args, &status), 0);
    EXPECT_EQ(status, GetParam().run_status);
}

const StatusCase status_cases[] = {
    {"zero", "exit_with.rexx", {"0"}, 0},
    {"seven", "exit_with.rexx", {"7"}, 7 * 256},
    {"minus_one_is_no_abnormal_end", "exit_with.rexx", {"-1"}, -256},
    {"end_of_16_bits", "exit_with.rexx", {"32767"}, 32767 * 256},
    {"255_is_an_abnormal_end", "exit_with.rexx", {"255"}, abnormal_end},
    {"65791_is_not_255", "exit_with.rexx", {"65791"}, SHRT_MAX * 256},
    {"65536_is_kept_beyond_16_bits", "exit_with.rexx", {"65536"}, SHRT_MAX * 256},
    {"minus_65536_is_kept_beyond_16_bits", "exit_with.rexx", {"-65536"}, SHRT_MIN * 256},
    {"huge_is_kept_beyond_16_bits", "exit_with.rexx", {"99999999999999999999999"}, SHRT_MAX * 256},
    {"signed_and_blank_padded", "exit_with.rexx", {" +9 "}, 9 * 256},
    {"syntax_error_is_an_abnormal_end", "syntax_error.rexx", {}, abnormal_end},
    {"missing_script_is_an_abnormal_end", "missing.rexx", {}, abnormal_end},
    {"two_arguments_run_as_a_subroutine", "count_args.rexx", {"a", "b"}, 2 * 256},
};

INSTANTIATE_TEST_SUITE_P(Scripts, RunStatus, testing::ValuesIn(status_cases),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(RexxStart, RefusesAnEmptyVectorWithStatusUntouched)
{
    char* vector[] = {nullptr};
    int status = untouched;
    errno = 0;
    EXPECT_EQ(rexx_start(0, vector, &status), -1);
    EXPECT_EQ(errno, ENOEXEC);
    EXPECT_EQ(status, untouched);
}

TEST(RexxStart, ScriptTheInterpreterRefusesLeavesStatusUntouched)
{
    int status = untouched;
    errno = 0;
    EXPECT_EQ(start_script("count_args.rexx", std::vector<std::string>(33, "x"), &status), -1);
    EXPECT_EQ(errno, ENOEXEC);
    EXPECT_EQ(status, untouched);
}

TEST(RexxStart, RunsAgainInTheSameProcess)
{
    int status = untouched;
    ASSERT_EQ(start_script("exit_with.rexx", {"4"}, &status), 0);
    ASSERT_EQ(start_script("exit_with.rexx", {"5"}, &status), 0);
    EXPECT_EQ(status, 5 * 256);
}

// The interpreter leaves its own handlers behind, which would swallow these
// signals; after rexx_start they reach the runner's handler again.
void run_then_raise(int sig)
{
    argv0 = "unit";
    int status = untouched;
    if (start_script("exit_with.rexx", {"0"}, &status) == 0)
        (void)std::raise(sig);
    std::_Exit(0);
}

TEST(RexxStartDeathTest, SigintAfterTheRunReachesTheHandler)
{
    EXPECT_EXIT(run_then_raise(SIGINT), testing::ExitedWithCode(3),
                "^unit: \\*\\*\\* \\[SIGINT\\] \\*\\*\\*\n$");
}

TEST(RexxStartDeathTest, SigtermAfterTheRunReachesTheHandler)
{
    EXPECT_EXIT(run_then_raise(SIGTERM), testing::ExitedWithCode(3),
                "^unit: \\*\\*\\* \\[SIGTERM\\] \\*\\*\\*\n$");
}

}  // namespace
