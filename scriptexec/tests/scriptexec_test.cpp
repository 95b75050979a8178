// End-to-end tests: the built runner with real scripts, in scratch directories.

#include "process.h"
#include "scratch.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const std::string runner = SCRIPTEXEC_PATH;

// The interpreter names scripts by their resolved path in its messages.
std::string scripts_dir()
{
    char resolved[PATH_MAX];
    if (realpath(SCRIPTEXEC_SCRIPTS, resolved) == nullptr)
        return SCRIPTEXEC_SCRIPTS;
    return resolved;
}

// Returns text with every "@/" replaced by the path of the test scripts.
std::string with_scripts(const std::string& text)
{
    static const std::string dir = scripts_dir() + "/";
    std::string expanded;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 2, "@/") == 0) {
            expanded += dir;
            ++i;
        } else {
            expanded += text[i];
        }
    }
    return expanded;
}

// The script followed by count arguments "1", "2", ...
std::vector<std::string> numbered(const std::string& script, int count)
{
    std::vector<std::string> args{script};
    for (int i = 1; i <= count; ++i)
        args.push_back(std::to_string(i));
    return args;
}

Command command_for(const std::vector<std::string>& args, const std::string& dir,
                    const std::string& name = "scriptexec")
{
    Command command;
    command.program = runner;
    command.argv.push_back(name);
    for (const std::string& arg : args)
        command.argv.push_back(with_scripts(arg));
    command.dir = dir;
    return command;
}

struct RunCase {
    const char* name;
    std::vector<std::string> args{};  // after the runner's name; "@/" is the scripts folder
    std::string out{};
    std::string err{};
    int status = 0;
    const char* argv0 = "scriptexec";
};

void PrintTo(const RunCase& row, std::ostream* os)
{
    *os << row.name;
}

class Run : public testing::TestWithParam<RunCase> {};

TEST_P(Run, GivesExactOutputAndStatus)
{
    const RunCase& row = GetParam();
    ScratchDir scratch;
    const Outcome outcome = run(command_for(row.args, scratch.path, row.argv0));
    EXPECT_EQ(outcome.out, with_scripts(row.out));
    EXPECT_EQ(outcome.err, with_scripts(row.err));
    EXPECT_EQ(outcome.exit_code, row.status);
}

const std::string interrupted = "scriptexec: *** [SIGINT] ***\n";

const RunCase run_cases[] = {
    {.name = "usage_without_script",
     .args = {},
     .out = "Usage: scriptexec rexx-script [arguments...]\n",
     .status = 2},
    {.name = "usage_names_the_program_without_its_folder",
     .args = {},
     .out = "Usage: runner rexx-script [arguments...]\n",
     .status = 2,
     .argv0 = "some/dir/runner"},
    {.name = "return_code_0", .args = {"@/exit_with.rexx", "0"}},
    {.name = "return_code_4", .args = {"@/exit_with.rexx", "4"}, .status = 4},
    {.name = "return_code_7", .args = {"@/exit_with.rexx", "7"}, .status = 7},
    {.name = "return_code_254", .args = {"@/exit_with.rexx", "254"}, .status = 254},
    {.name = "return_code_256_is_no_success", .args = {"@/exit_with.rexx", "256"}, .status = 255},
    {.name = "return_code_257", .args = {"@/exit_with.rexx", "257"}, .status = 255},
    {.name = "return_code_minus_1", .args = {"@/exit_with.rexx", "-1"}, .status = 255},
    {.name = "return_code_65536_beyond_16_bits_is_no_success",
     .args = {"@/exit_with.rexx", "65536"},
     .status = 255},
    {.name = "return_code_65540_beyond_16_bits",
     .args = {"@/exit_with.rexx", "65540"},
     .status = 255},
    {.name = "return_code_minus_65536", .args = {"@/exit_with.rexx", "-65536"}, .status = 255},
    {.name = "return_code_255_is_an_abnormal_end",
     .args = {"@/exit_with.rexx", "255"},
     .err = interrupted,
     .status = 3},
    {.name = "abnormal_end_names_the_program_without_its_folder",
     .args = {"@/exit_with.rexx", "255"},
     .err = "runner: *** [SIGINT] ***\n",
     .status = 3,
     .argv0 = "some/dir/runner"},
    {.name = "syntax_error_is_an_abnormal_end",
     .args = {"@/syntax_error.rexx"},
     .err = "Error 36 running \"@/syntax_error.rexx\", line 1: Unmatched \"(\" in expression\n" +
            interrupted,
     .status = 3},
    {.name = "missing_script_is_a_rexx_error",
     .args = {"missing.rexx"},
     .err = interrupted,
     .status = 3},
    {.name = "parent_pid_with_an_argument_is_an_incorrect_call",
     .args = {"@/parent_pid_with_argument.rexx"},
     .err = "     1 +++ say SysGetPPid(1)\n"
            "Error 40 running \"@/parent_pid_with_argument.rexx\", line 1: Incorrect call to "
            "routine\n" +
            interrupted,
     .status = 3},
    {.name = "no_argument", .args = {"@/show_args.rexx"}, .out = "0\n"},
    {.name = "one_argument_with_blanks",
     .args = {"@/show_args.rexx", " a  b "},
     .out = "1\n[ a  b ] 6\n"},
    {.name = "one_empty_argument", .args = {"@/show_args.rexx", ""}, .out = "1\n[] 0\n"},
    {.name = "two_arguments_each_its_own_string",
     .args = {"@/show_args.rexx", "a", "b c"},
     .out = "2\n[a] 1\n[b c] 3\n"},
    {.name = "several_with_an_empty_one",
     .args = {"@/show_args.rexx", "x", "", "y z", ""},
     .out = "4\n[x] 1\n[] 0\n[y z] 3\n[] 0\n"},
    {.name = "thirty_two_arguments_are_run",
     .args = numbered("@/count_args.rexx", 32),
     .status = 32},
    {.name = "thirty_three_arguments_are_refused",
     .args = numbered("@/count_args.rexx", 33),
     .err = "@/count_args.rexx: Exec format error\n",
     .status = 1},
};

INSTANTIATE_TEST_SUITE_P(Scripts, Run, testing::ValuesIn(run_cases),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(ParentPid, IsTheProcessThatStartedTheRunner)
{
    ScratchDir scratch;
    const Outcome outcome = run(command_for({"@/parent_pid.rexx"}, scratch.path));
    EXPECT_EQ(outcome.out, std::to_string(getpid()) + "\n");
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.exit_code, 0);
}

TEST(ScriptName, BareNameIsNotLookedUpInTheWorkingDirectory)
{
    ScratchDir scratch;
    write_file(scratch.file("hello.rexx"), "say 'hello'\nexit 5\n");

    const Outcome bare = run(command_for({"hello.rexx"}, scratch.path));
    EXPECT_EQ(bare.out, "");
    EXPECT_EQ(bare.err, interrupted);
    EXPECT_EQ(bare.exit_code, 3);

    const Outcome relative = run(command_for({"./hello.rexx"}, scratch.path));
    EXPECT_EQ(relative.out, "hello\n");
    EXPECT_EQ(relative.err, "");
    EXPECT_EQ(relative.exit_code, 5);
}

// Started with standard output closed, the runner must not let a file the
// script opens take its number: what the script says would land in it.
TEST(ClosedStandardOutput, ScriptFilesGetNothingMeantForIt)
{
    ScratchDir scratch;
    write_file(scratch.file("write.rexx"), "call lineout 'out.txt', 'data'\nsay 'hello'\n"
                                           "call lineout 'out.txt'\nexit 4\n");
    Command command = command_for({"./write.rexx"}, scratch.path);
    command.in_child = [] { return close(STDOUT_FILENO); };
    const Outcome outcome = run(command);
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.exit_code, 4);
    EXPECT_EQ(read_file(scratch.file("out.txt")), "data\n");
}

// How the caller left SIGINT: an abnormal end must still be reported.
struct CallerCase {
    const char* name;
    int (*prepare)();
};

void PrintTo(const CallerCase& row, std::ostream* os)
{
    *os << row.name;
}

class CallerSignalState : public testing::TestWithParam<CallerCase> {};

TEST_P(CallerSignalState, AbnormalEndStillEndsWithStatus3)
{
    ScratchDir scratch;
    Command command = command_for({"@/exit_with.rexx", "255"}, scratch.path);
    command.in_child = GetParam().prepare;
    const Outcome outcome = run(command);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, interrupted);
    EXPECT_EQ(outcome.exit_code, 3);
}

const CallerCase caller_cases[] = {
    {"sigint_ignored", [] { return signal(SIGINT, SIG_IGN) == SIG_ERR ? -1 : 0; }},
    {"sigint_blocked",
     [] {
         sigset_t blocked;
         sigemptyset(&blocked);
         sigaddset(&blocked, SIGINT);
         return sigprocmask(SIG_BLOCK, &blocked, nullptr);
     }},
};

INSTANTIATE_TEST_SUITE_P(Caller, CallerSignalState, testing::ValuesIn(caller_cases),
                         [](const auto& row) { return std::string(row.param.name); });

// A signal that comes while the script runs: the script reports on the FIFO
// "ready" once it has started its endless loop.
struct HaltCase {
    const char* name;
    const char* script;
    std::string out;
    std::string err;  // after the interpreter's traceback line
    int sig;
    int status;
};

void PrintTo(const HaltCase& row, std::ostream* os)
{
    *os << row.name;
}

class Halt : public testing::TestWithParam<HaltCase> {};

// Returns err without the interpreter's traceback line for the loop, which
// shows whichever of its clauses the signal interrupted.
std::string without_traceback(const std::string& err)
{
    const std::string traceback = "     1 +++ ";
    if (err.compare(0, traceback.size(), traceback) != 0)
        return err;
    return err.substr(err.find('\n') + 1);
}

// Returns true once the script has written its line to the FIFO open for
// reading at fd, false when nothing came within ten seconds. The FIFO is
// opened before the script starts: a line written while no one reads would
// be lost when the script closes it.
bool wait_until_running(int fd)
{
    pollfd ready{fd, POLLIN, 0};
    while (poll(&ready, 1, 10000) > 0) {
        char byte = 0;
        if (read(fd, &byte, 1) == 1)
            return true;
        if ((ready.revents & POLLHUP) != 0)
            return false;
    }
    return false;
}

TEST_P(Halt, SignalWhileTheScriptRunsRaisesHalt)
{
    const HaltCase& row = GetParam();
    ScratchDir scratch;
    ASSERT_EQ(mkfifo(scratch.file("ready").c_str(), 0600), 0);
    const int fifo = open(scratch.file("ready").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fifo, 0);
    Child child = start(command_for({std::string("@/") + row.script}, scratch.path));
    const bool running = wait_until_running(fifo);
    close(fifo);
    EXPECT_TRUE(running);
    kill(child.pid, running ? row.sig : SIGKILL);
    const Outcome outcome = finish(child);

    EXPECT_EQ(outcome.out, row.out);
    EXPECT_EQ(without_traceback(outcome.err), with_scripts(row.err));
    EXPECT_EQ(outcome.exit_code, row.status);
}

const std::string halted =
    "Error 4 running \"@/wait_for_halt.rexx\", line 1: Program interrupted\n" + interrupted;

const HaltCase halt_cases[] = {
    {"sigint_untrapped_is_an_abnormal_end", "wait_for_halt.rexx", "", halted, SIGINT, 3},
    {"sigterm_untrapped_is_an_abnormal_end", "wait_for_halt.rexx", "", halted, SIGTERM, 3},
    {"sigint_trapped_ends_with_the_scripts_code", "trap_halt.rexx", "SIGINT\n", "", SIGINT, 42},
    {"sigterm_trapped_ends_with_the_scripts_code", "trap_halt.rexx", "SIGTERM\n", "", SIGTERM, 42},
};

INSTANTIATE_TEST_SUITE_P(Signals, Halt, testing::ValuesIn(halt_cases),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
