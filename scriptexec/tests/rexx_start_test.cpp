// Unit tests of rexx_start: the RunStatus words and the refusals that a
// process's exit status does not show, and the dispositions it leaves in
// place.

#include "argv0.h"
#include "rexx_start.h"
#include "scriptexec.h"

#include "rows.h"

#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using rows::PrintTo;

// The vector that runs the test script name with args.
std::vector<std::string> script_vector(const std::string& name, std::vector<std::string> args)
{
    args.insert(args.begin(), std::string(SCRIPTEXEC_SCRIPTS) + "/" + name);
    return args;
}

// Runs rexx_start on vector and returns its RunStatus, nullopt on a refusal.
std::optional<int> start_vector(std::vector<std::string> vector)
{
    std::vector<char*> pointers;
    pointers.reserve(vector.size() + 1);
    for (std::string& word : vector)
        pointers.push_back(word.data());
    pointers.push_back(nullptr);
    return rexx_start(static_cast<int>(pointers.size() - 1), pointers.data());
}

// Runs rexx_start on the test script name with args and returns its
// RunStatus, nullopt on a refusal.
std::optional<int> start_script(const std::string& name, std::vector<std::string> args)
{
    return start_vector(script_vector(name, std::move(args)));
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
    EXPECT_EQ(start_script(GetParam().script, GetParam().args),
              std::optional<int>(GetParam().run_status));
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

// A refusal gives no RunStatus and says why on standard error.
struct RefusalCase {
    const char* name;
    std::vector<std::string> vector;
    std::string err;
};

class Refusal : public testing::TestWithParam<RefusalCase> {};

TEST_P(Refusal, SaysWhyWithNoStatus)
{
    argv0 = "unit";
    testing::internal::CaptureStderr();
    const std::optional<int> status = start_vector(GetParam().vector);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(status.has_value());
    EXPECT_EQ(err, GetParam().err);
}

const RefusalCase refusal_cases[] = {
    {"empty_vector", {}, "rexx_start: Exec format error\n"},
    // The interpreter would refuse them itself, saying only "Exec format error".
    {"too_many_arguments_before_the_interpreter_starts",
     script_vector("count_args.rexx", std::vector<std::string>(33, "x")),
     "unit: " + script_vector("count_args.rexx", {})[0] +
         ": at most 32 arguments can be passed to a script\n"},
    {"directory_before_the_interpreter_starts", script_vector(".", {}),
     script_vector(".", {})[0] + ": Is a directory\n"},
};

INSTANTIATE_ROWS(Refusal, refusal_cases);

TEST(RexxStart, RunsAgainInTheSameProcess)
{
    ASSERT_TRUE(start_script("exit_with.rexx", {"4"}).has_value());
    EXPECT_EQ(start_script("exit_with.rexx", {"5"}), std::optional<int>(5 * 256));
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
    if (!install_interruption_handler(scriptexec_interruption) ||
        signal(SIGHUP, SIG_IGN) == SIG_ERR || signal(SIGQUIT, SIG_IGN) == SIG_ERR)
        std::_Exit(2);
    struct sigaction before[NSIG] = {};
    for (int sig = 1; sig < NSIG; ++sig)
        (void)sigaction(sig, nullptr, &before[sig]);
    if (!start_script("run_command.rexx", {}))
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
    if (!install_interruption_handler(scriptexec_interruption) ||
        signal(SIGHUP, inherited_hangup) == SIG_ERR)
        std::_Exit(2);
    if (start_script("exit_with.rexx", {"0"}))
        (void)std::raise(sig);
    std::_Exit(0);
}

struct RaiseCase {
    const char* name;
    int sig;
    void (*inherited_hangup)(int);
    std::function<bool(int)> ends;  // how the process ends
    const char* err;                // a pattern for its standard error
};

class RaiseAfterTheRunDeathTest : public testing::TestWithParam<RaiseCase> {};

TEST_P(RaiseAfterTheRunDeathTest, HasTheEffectItHadBefore)
{
    EXPECT_EXIT(run_then_raise(GetParam().sig, GetParam().inherited_hangup), GetParam().ends,
                GetParam().err);
}

const RaiseCase raise_cases[] = {
    {"sigint_reaches_the_handler", SIGINT, SIG_DFL, testing::ExitedWithCode(3),
     "^unit: \\*\\*\\* \\[SIGINT\\] \\*\\*\\*\n$"},
    {"sigterm_reaches_the_handler", SIGTERM, SIG_DFL, testing::ExitedWithCode(3),
     "^unit: \\*\\*\\* \\[SIGTERM\\] \\*\\*\\*\n$"},
    {"sighup_kills_as_by_default", SIGHUP, SIG_DFL, testing::KilledBySignal(SIGHUP), "^$"},
    {"sighup_ignored_before_stays_ignored", SIGHUP, SIG_IGN, testing::ExitedWithCode(0), "^$"},
};

INSTANTIATE_ROWS(RaiseAfterTheRunDeathTest, raise_cases);

}  // namespace
