// Unit tests of rexx_start: the RunStatus words and the refusals that a
// process's exit status does not show, the reading of a script's result, and
// the dispositions it leaves in place.

#include "argv0.h"
#include "rexx_start.h"
#include "signal_handler.h"
#include "whole_number.h"

#include "rows.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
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

// How a script's result string is read: as REXX reads a number, and only a
// whole one counts.
struct NumberCase {
    const char* name;
    const char* text;
    std::optional<long long> value;
};

class WholeNumber : public testing::TestWithParam<NumberCase> {};

TEST_P(WholeNumber, IsReadAsREXXReadsANumber)
{
    EXPECT_EQ(whole_number(GetParam().text), GetParam().value);
}

constexpr std::optional<long long> not_whole = std::nullopt;

const NumberCase number_cases[] = {
    {"digits", "42", 42},
    {"blanks_around", " \t42  ", 42},
    {"plus", "+7", 7},
    {"blanks_after_the_sign", "-  7", -7},
    {"blanks_before_the_sign", "  + 7", 7},
    {"minus_zero", "-0", 0},
    {"zero_decimals", "65536.000", 65536},
    {"trailing_point", "5.", 5},
    {"leading_point_and_exponent", ".5E1", 5},
    {"exponent", "1E2", 100},
    {"lower_case_exponent", "1e2", 100},
    {"signed_exponent", "3E+2", 300},
    {"fraction_made_whole_by_the_exponent", "2.55E2", 255},
    {"negative_exponent_on_zeros", "2500E-2", 25},
    {"zero_with_any_exponent", "0.0E-999999999999999999999", 0},
    {"beyond_64_bits", "99999999999999999999999", LLONG_MAX},
    {"huge_exponent", "1E999999999999999999999", LLONG_MAX},
    {"huge_negative", "-1E30", -LLONG_MAX},
    {"fraction", "1.5", not_whole},
    {"fraction_after_the_exponent", "1.25E1", not_whole},
    {"negative_exponent", "1E-1", not_whole},
    {"empty", "", not_whole},
    {"blanks", "   ", not_whole},
    {"sign_alone", "-", not_whole},
    {"point_alone", ".", not_whole},
    {"two_signs", "+-7", not_whole},
    {"blank_inside", "1 2", not_whole},
    {"blank_before_the_exponent", "1 E2", not_whole},
    {"exponent_without_digits", "1E", not_whole},
    {"exponent_sign_without_digits", "1E+", not_whole},
    {"blank_in_the_exponent", "1E 2", not_whole},
    {"word", "abc", not_whole},
    {"hexadecimal", "0x10", not_whole},
};

INSTANTIATE_ROWS(WholeNumber, number_cases);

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
