// Unit tests of rexx_start: the RunStatus words and the refusals that a
// process's exit status does not show, and the dispositions it leaves in
// place.

#include "argv0.h"
#include "rexx_start.h"
#include "signal_handler.h"

#include "rows.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using rows::PrintTo;

constexpr int untouched = 12345;

// Runs rexx_start on the test script name with args. Returns its result
// and leaves the RunStatus in status.
bool start_script(const std::string& name, std::vector<std::string> args, int& status)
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

class RunStatus : public testing::TestWithParam<StatusCase> {};

TEST_P(RunStatus, IsTheReturnCodeTimes256OrAnAbnormalEnd)
{
    int status = untouched;
    ASSERT_TRUE(start_script(GetParam().script, GetParam().args, status));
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
    {"exponent_is_read_whole", "exit_with.rexx", {"2E1"}, 20 * 256},
    {"syntax_error_is_an_abnormal_end", "syntax_error.rexx", {}, abnormal_end},
    {"missing_script_is_an_abnormal_end", "missing.rexx", {}, abnormal_end},
    {"two_arguments_run_as_a_subroutine", "count_args.rexx", {"a", "b"}, 2 * 256},
};

INSTANTIATE_ROWS(RunStatus, status_cases);

TEST(RexxStart, RefusesAnEmptyVectorWithStatusUntouched)
{
    char* vector[] = {nullptr};
    int status = untouched;
    errno = 0;
    EXPECT_FALSE(rexx_start(0, vector, status));
    EXPECT_EQ(errno, ENOEXEC);
    EXPECT_EQ(status, untouched);
}

// The interpreter would refuse them itself, saying only "Exec format error".
TEST(RexxStart, TooManyArgumentsAreRefusedBeforeTheInterpreterStarts)
{
    int status = untouched;
    errno = 0;
    EXPECT_FALSE(start_script("count_args.rexx", std::vector<std::string>(33, "x"), status));
    EXPECT_EQ(errno, E2BIG);
    EXPECT_EQ(status, untouched);
}

TEST(RexxStart, DirectoryIsRefusedBeforeTheInterpreterStarts)
{
    int status = untouched;
    errno = 0;
    EXPECT_FALSE(start_script(".", {}, status));
    EXPECT_EQ(errno, EISDIR);
    EXPECT_EQ(status, untouched);
}

TEST(RexxStart, RunsAgainInTheSameProcess)
{
    int status = untouched;
    ASSERT_TRUE(start_script("exit_with.rexx", {"4"}, status));
    ASSERT_TRUE(start_script("exit_with.rexx", {"5"}, status));
    EXPECT_EQ(status, 5 * 256);
}

// The interpreter installs handlers of its own for some signals, and
// juggles others while a host command runs; after rexx_start every
// disposition is as it was, whatever it was.
void run_and_compare_dispositions()
{
    // The flags that change a disposition's effect; the C library adds one
    // of its own when it sets one.
    constexpr int meaningful_flags =
        SA_RESTART | SA_SIGINFO | SA_NODEFER | SA_RESETHAND | SA_ONSTACK;
    if (!install_signal_handlers() || signal(SIGHUP, SIG_IGN) == SIG_ERR ||
        signal(SIGQUIT, SIG_IGN) == SIG_ERR)
        std::_Exit(2);
    struct sigaction before[NSIG] = {};
    for (int sig = 1; sig < NSIG; ++sig)
        (void)sigaction(sig, nullptr, &before[sig]);
    int status = untouched;
    if (!start_script("run_command.rexx", {}, status))
        std::_Exit(2);
    int changed = 0;
    for (int sig = 1; sig < NSIG; ++sig) {
        struct sigaction after = {};
        (void)sigaction(sig, nullptr, &after);
        if (after.sa_handler != before[sig].sa_handler ||
            (after.sa_flags & meaningful_flags) != (before[sig].sa_flags & meaningful_flags)) {
            (void)std::fprintf(stderr, "disposition of signal %d changed: %p %x to %p %x\n", sig,
                               reinterpret_cast<void*>(before[sig].sa_handler),
                               before[sig].sa_flags, reinterpret_cast<void*>(after.sa_handler),
                               after.sa_flags);
            ++changed;
        }
    }
    std::_Exit(changed == 0 ? 0 : 1);
}

TEST(RexxStartDeathTest, LeavesEveryDispositionAsItFoundIt)
{
    EXPECT_EXIT(run_and_compare_dispositions(), testing::ExitedWithCode(0), "");
}

// After rexx_start a signal has the effect it had before: the runner's
// handler for SIGINT and SIGTERM, and what was inherited for SIGHUP.
void run_then_raise(int sig, void (*inherited_hangup)(int))
{
    argv0 = "unit";
    if (!install_signal_handlers() || signal(SIGHUP, inherited_hangup) == SIG_ERR)
        std::_Exit(2);
    int status = untouched;
    if (start_script("exit_with.rexx", {"0"}, status))
        (void)std::raise(sig);
    std::_Exit(0);
}

TEST(RexxStartDeathTest, SigintAfterTheRunReachesTheHandler)
{
    EXPECT_EXIT(run_then_raise(SIGINT, SIG_DFL), testing::ExitedWithCode(3),
                "^unit: \\*\\*\\* \\[SIGINT\\] \\*\\*\\*\n$");
}

TEST(RexxStartDeathTest, SigtermAfterTheRunReachesTheHandler)
{
    EXPECT_EXIT(run_then_raise(SIGTERM, SIG_DFL), testing::ExitedWithCode(3),
                "^unit: \\*\\*\\* \\[SIGTERM\\] \\*\\*\\*\n$");
}

TEST(RexxStartDeathTest, SighupAfterTheRunKillsAsByDefault)
{
    EXPECT_EXIT(run_then_raise(SIGHUP, SIG_DFL), testing::KilledBySignal(SIGHUP), "^$");
}

TEST(RexxStartDeathTest, SighupIgnoredBeforeTheRunStaysIgnored)
{
    EXPECT_EXIT(run_then_raise(SIGHUP, SIG_IGN), testing::ExitedWithCode(0), "^$");
}

}  // namespace
