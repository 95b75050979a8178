// End-to-end tests: the built runner with real scripts, in scratch directories.

#include "process.h"
#include "regina.h"
#include "rows.h"
#include "run_row.h"
#include "scratch.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

namespace {

using rows::PrintTo;

const std::string runner = SCRIPTEXEC_PATH;

// The folder of the test scripts, ending in a slash: resolved, as the
// interpreter names scripts in its messages.
const std::string scripts = real_path(SCRIPTEXEC_SCRIPTS) + "/";

// Returns text with every "@/" replaced by the path of the test scripts.
std::string with_scripts(const std::string& text)
{
    const std::string& dir = scripts;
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

class Run : public testing::TestWithParam<RunRow> {};

TEST_P(Run, GivesExactOutputAndStatus)
{
    check_run(runner, GetParam());
}

const std::string interrupted = "scriptexec: *** [SIGINT] ***\n";

// The runner's line for a script the interpreter cannot find or read.
std::string not_found(const std::string& name)
{
    return "scriptexec: " + name +
           ": error 3: not found or cannot be read (a name without a slash is looked up in the "
           "current directory, then along PATH; by root along PATH only)\n";
}

const RunRow run_cases[] = {
    {.name = "usage_without_script",
     .args = {},
     .out = "Usage: scriptexec rexx-script [arguments...]\n",
     .status = 2},
    {.name = "usage_names_the_program_without_its_folder",
     .args = {},
     .out = "Usage: runner rexx-script [arguments...]\n",
     .status = 2,
     .argv0 = "some/dir/runner"},
    {.name = "return_code_0", .args = {scripts + "exit_with.rexx", "0"}},
    {.name = "return_code_4", .args = {scripts + "exit_with.rexx", "4"}, .status = 4},
    {.name = "return_code_7", .args = {scripts + "exit_with.rexx", "7"}, .status = 7},
    {.name = "return_code_254", .args = {scripts + "exit_with.rexx", "254"}, .status = 254},
    {.name = "return_code_256_is_no_success",
     .args = {scripts + "exit_with.rexx", "256"},
     .status = 255},
    {.name = "return_code_257", .args = {scripts + "exit_with.rexx", "257"}, .status = 255},
    {.name = "return_code_minus_1", .args = {scripts + "exit_with.rexx", "-1"}, .status = 255},
    {.name = "return_code_65536_beyond_16_bits_is_no_success",
     .args = {scripts + "exit_with.rexx", "65536"},
     .status = 255},
    {.name = "return_code_65540_beyond_16_bits",
     .args = {scripts + "exit_with.rexx", "65540"},
     .status = 255},
    {.name = "return_code_minus_65536",
     .args = {scripts + "exit_with.rexx", "-65536"},
     .status = 255},
    {.name = "return_code_255_is_an_abnormal_end",
     .args = {scripts + "exit_with.rexx", "255"},
     .err = interrupted,
     .status = 3},
    {.name = "abnormal_end_names_the_program_without_its_folder",
     .args = {scripts + "exit_with.rexx", "255"},
     .err = "runner: *** [SIGINT] ***\n",
     .status = 3,
     .argv0 = "some/dir/runner"},
    {.name = "missing_script_is_a_rexx_error",
     .args = {"missing.rexx"},
     .err = not_found("missing.rexx") + interrupted,
     .status = 3},
    {.name = "missing_script_with_a_folder",
     .args = {scripts + "missing.rexx"},
     .err = not_found(scripts + "missing.rexx") + interrupted,
     .status = 3},
    {.name = "directory_is_not_a_script",
     .args = {scripts, "x"},
     .err = scripts + ": Is a directory\n",
     .status = 1},
    {.name = "parent_pid_with_an_argument_is_an_incorrect_call",
     .args = {scripts + "parent_pid_with_argument.rexx"},
     .err = "     1 +++ say SysGetPPid(1)\n"
            "Error 40 running \"" +
            scripts +
            "parent_pid_with_argument.rexx\", line 1: Incorrect call to "
            "routine\n" +
            interrupted,
     .status = 3},
    {.name = "no_argument", .args = {scripts + "show_args.rexx"}, .out = "0\n"},
    {.name = "one_argument_with_blanks",
     .args = {scripts + "show_args.rexx", " a  b "},
     .out = "1\n[ a  b ] 6\n"},
    {.name = "one_empty_argument", .args = {scripts + "show_args.rexx", ""}, .out = "1\n[] 0\n"},
    {.name = "two_arguments_each_its_own_string",
     .args = {scripts + "show_args.rexx", "a", "b c"},
     .out = "2\n[a] 1\n[b c] 3\n"},
    {.name = "several_with_an_empty_one",
     .args = {scripts + "show_args.rexx", "x", "", "y z", ""},
     .out = "4\n[x] 1\n[] 0\n[y z] 3\n[] 0\n"},
    {.name = "thirty_two_arguments_are_run",
     .args = numbered(scripts + "count_args.rexx", 32),
     .status = 32},
    {.name = "thirty_three_arguments_are_refused",
     .args = numbered(scripts + "count_args.rexx", 33),
     .err = "scriptexec: " + scripts +
            "count_args.rexx: at most 32 arguments can be passed to a script\n",
     .status = 1},
};

INSTANTIATE_ROWS(Run, run_cases);

TEST(ParentPid, IsTheProcessThatStartedTheRunner)
{
    ScratchDir scratch;
    const Outcome outcome = run(command_for({"@/parent_pid.rexx"}, scratch.path));
    EXPECT_EQ(outcome.out, std::to_string(getpid()) + "\n");
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.exit_code, 0);
}

// Where the interpreter looks for a script named without a slash: for an
// ordinary user in the current directory first, then along PATH; for root
// along PATH only, so that the current directory counts only where PATH
// names it ("." or an empty entry).
struct BareNameCase {
    const char* name;
    const char* path;  // PATH of the run
    bool as_root;      // else as an ordinary user
    bool found;        // whether hello.rexx in the current directory runs
};

class BareName : public testing::TestWithParam<BareNameCase> {};

TEST_P(BareName, IsLookedUpInTheCurrentDirectoryByAllButRoot)
{
    const BareNameCase& row = GetParam();
    if (row.as_root && !running_as_root())
        GTEST_SKIP() << "needs root: only a run as root leaves the current directory out";
    ScratchDir scratch;
    ASSERT_EQ(chmod(scratch.path.c_str(), 0755), 0);
    write_file(scratch.file("hello.rexx"), "say 'hello'\nexit 5\n");
    Command command = command_for({"hello.rexx"}, scratch.path);
    command.program = "/usr/bin/env";
    command.argv = {"env", std::string("PATH=") + row.path, runner, "hello.rexx"};
    if (!row.as_root && running_as_root()) {
        as_nobody(command);
        if (const std::string skip = why_nobody_cannot_run(command_for({}, scratch.path), 2);
            !skip.empty())
            GTEST_SKIP() << skip;
    }

    const Outcome outcome = run(command);
    EXPECT_EQ(outcome.out, row.found ? "hello\n" : "");
    EXPECT_EQ(outcome.err, row.found ? "" : not_found("hello.rexx") + interrupted);
    EXPECT_EQ(outcome.exit_code, row.found ? 5 : 3);
}

const BareNameCase bare_name_cases[] = {
    {"ordinary_user_finds_it_in_the_current_directory", "/usr/bin:/bin", false, true},
    {"root_looks_along_path_only", "/usr/bin:/bin", true, false},
    {"root_finds_it_where_path_has_dot", "/usr/bin:/bin:.", true, true},
    {"root_finds_it_where_path_has_an_empty_entry", "/usr/bin::/bin", true, true},
};

INSTANTIATE_ROWS(BareName, bare_name_cases);

// Started with standard output closed, the runner must not let a file the
// script opens take its number: what the script says would land in it.
TEST(ClosedStandardOutput, ScriptFilesGetNothingMeantForIt)
{
    if (const std::string why = why_standard_descriptors_cannot_be_closed(); !why.empty())
        GTEST_SKIP() << why;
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

struct ClosedStreamScript {
    const char* name;
    int closed;          // the standard descriptor closed at the start
    const char* script;  // writes what it sees into res.txt
};

class ClosedStream : public testing::TestWithParam<ClosedStreamScript> {};

// What stands in for a closed stream keeps files off its number but must not
// take what is written to it: the script sees the write fail, as under regina.
TEST_P(ClosedStream, WritesSeenAsUnderRegina)
{
    if (const std::string why = why_standard_descriptors_cannot_be_closed(); !why.empty())
        GTEST_SKIP() << why;
    if (regina_path().empty())
        GTEST_SKIP() << "regina is not installed (package regina-rexx)";
    const ClosedStreamScript& row = GetParam();
    const ScriptRun theirs =
        run_script_copy(regina_path(), "seen.rexx", row.script, {}, row.closed);
    const ScriptRun ours = run_script_copy(runner, "seen.rexx", row.script, {}, row.closed);
    const auto seen = theirs.files.find("res.txt");
    ASSERT_TRUE(seen != theirs.files.end() && !seen->second.empty())
        << "the script wrote nothing under regina";
    EXPECT_EQ(ours.files, theirs.files);
    EXPECT_EQ(ours.outcome.out, theirs.outcome.out);
    EXPECT_EQ(ours.outcome.err, theirs.outcome.err);
    EXPECT_EQ(ours.outcome.exit_code, 0);
    EXPECT_EQ(theirs.outcome.exit_code, 0);
}

const ClosedStreamScript closed_stream_scripts[] = {
    {"lineout_and_charout_to_closed_stdout", 1,
     "call lineout 'res.txt', lineout(, 'x') charout(, 'y') lineout(, 'z')\n"},
    {"say_then_lineout_to_closed_stdout", 1, "say 'x'\ncall lineout 'res.txt', lineout(, 'y')\n"},
    {"notready_raised_by_closed_stdout", 1,
     "signal on notready\ncall lineout , 'x'\ncall lineout 'res.txt', 'no condition'\nexit\n"
     "notready:\ncall lineout 'res.txt', condition('C') condition('D')\n"},
    {"stdout_written_while_stderr_is_closed", 2,
     "call lineout 'res.txt', lineout(, 'x') charout(, 'y') lineout(, 'z')\n"},
};

INSTANTIATE_ROWS(ClosedStream, closed_stream_scripts);

// A row that runs the script text in the scratch directory as
// "./script.rexx" and leaves it there unchanged.
RunRow script_row(const char* name, const std::string& text, int status, std::string out = {},
                  std::string err = {})
{
    return {.name = name,
            .args = {"./script.rexx"},
            .before = text,
            .out = std::move(out),
            .err = std::move(err),
            .status = status};
}

// The value of the script's exit, as a script writes it: every form of a
// whole number is judged, so that none passes for another code.
RunRow exit_row(const char* name, const char* expression, int status, std::string err = {})
{
    return script_row(name, std::string("exit ") + expression + "\n", status, {}, std::move(err));
}

class ExitValue : public testing::TestWithParam<RunRow> {};

TEST_P(ExitValue, GivesTheStatusOfItsWholeNumber)
{
    check_run(runner, GetParam(), "script.rexx");
}

const RunRow exit_cases[] = {
    exit_row("decimal_zeros_beyond_16_bits", "65536.0", 255),
    exit_row("product_beyond_16_bits", "0.5 * 131072", 255),
    exit_row("blank_after_minus", "'- 7'", 255),
    exit_row("blanks_around_plus", "' + 7'", 7),
    exit_row("exponent", "1E2", 100),
    exit_row("signed_exponent_beyond_255", "3E+2", 255),
    exit_row("exponent_making_255", "2.55E2", 3, interrupted),
    exit_row("whole_sum", "100 + 154", 254),
    exit_row("negative_zero", "'-0'", 0),
    // Not whole, or not a number: the interpreter's own reading stands.
    exit_row("fraction_is_the_interpreters", "1.5", 1),
    exit_row("word_is_the_interpreters", "'abc'", 0),
};

INSTANTIATE_ROWS(ExitValue, exit_cases);

// Host commands go to the shell, as under the interpreter's own front end.
// Whether a failing command is traced, and how, is the interpreter's: each
// row's standard error is what regina writes for the same script (Regina
// 3.6 traces every failing command, 3.9 only under "trace error").
class HostCommand : public testing::TestWithParam<RunRow> {};

TEST_P(HostCommand, RunsThroughTheShell)
{
    if (regina_path().empty())
        GTEST_SKIP() << "regina is not installed (package regina-rexx)";
    RunRow row = GetParam();
    row.err = run_script_copy(regina_path(), "script.rexx", row.before.value_or("")).outcome.err;
    check_run(runner, row, "script.rexx");
}

const RunRow command_cases[] = {
    script_row("environment_is_the_system", "say address()\n", 0, "SYSTEM\n"),
    script_row("failing_command_sets_rc", "'exit 5'\nsay rc\n", 0, "5\n"),
    script_row("trace_error_writes_to_standard_error", "trace error\n'exit 5'\nsay rc\n", 0, "5\n"),
    script_row("output_in_order_with_the_scripts",
               "say 'one'\n'echo two'\ncall charout , 'three '\n'printf four'\nsay ''\n", 0,
               "one\ntwo\nthree four\n"),
    script_row("error_condition_is_trapped",
               "signal on error\n'exit 2'\nsay 'not here'\nerror: say 'error' rc sigl\n", 0,
               "error 2 2\n"),
};

INSTANTIATE_ROWS(HostCommand, command_cases);

TEST(HostCommand, CreatesAFile)
{
    ScratchDir scratch;
    write_file(scratch.file("touch.rexx"), "'touch made.txt'\nsay rc\n");
    const Outcome outcome = run(command_for({"./touch.rexx"}, scratch.path));
    EXPECT_EQ(outcome.out, "0\n");
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.exit_code, 0);
    EXPECT_EQ(read_file(scratch.file("made.txt")), "");
    EXPECT_TRUE(file_exists(scratch.file("made.txt")));
}

// How the caller left SIGINT: an abnormal end must still be reported.
struct CallerCase {
    const char* name;
    int (*prepare)();
};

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

INSTANTIATE_ROWS(CallerSignalState, caller_cases);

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

INSTANTIATE_ROWS(Halt, halt_cases);

// SIGINT and SIGTERM that come after an abnormal end, while a library the
// script loaded does its work at the runner's exit, change nothing: the work
// is done, and the run ends with its one line and status 3.
TEST(AbnormalEnd, SignalDuringTheExitWorkOfALibraryAddsNoLine)
{
    ScratchDir scratch;
    write_file(scratch.file("end.rexx"), std::string("call RxFuncAdd 'PauseAtExit', '") +
                                             PAUSE_AT_EXIT_PATH +
                                             "', 'PauseAtExit'\ncall PauseAtExit\nexit 255\n");
    ASSERT_EQ(mkfifo(scratch.file("exiting").c_str(), 0600), 0);
    const int fifo = open(scratch.file("exiting").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fifo, 0);
    Child child = start(command_for({"./end.rexx"}, scratch.path), true);
    const bool exiting = wait_until_running(fifo);
    close(fifo);
    EXPECT_TRUE(exiting) << "the library's exit work never ran";
    if (exiting) {
        kill(child.pid, SIGINT);
        kill(child.pid, SIGTERM);
    }
    // The end of the input lets the exit work finish.
    close_input(child);
    const Outcome outcome = finish(child);

    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, interrupted);
    EXPECT_EQ(outcome.exit_code, 3);
}

// A signal that comes at the end of a script: while the interpreter
// releases a million variables after the last clause, or while a last clause
// of long work runs. The script reports on the FIFO "ready" just before, and
// the signal follows at once.
struct WindUpCase {
    const char* name;
    const char* script;
    int sig;
    bool hangup_ignored;  // as under nohup
    std::string err;
    int status;  // -1: killed by sig
};

class WindUp : public testing::TestWithParam<WindUpCase> {};

// True when err is the interpreter's report of a halt it raised in the
// script, with or without the clause it interrupted, and the runner's line
// of an abnormal end.
bool halted_in_the_script(const std::string& err)
{
    static const std::regex halt_report("(     [0-9]+ \\+\\+\\+ [^\n]*\n)?"
                                        "Error 4 running \"[^\"]*\"(, line [0-9]+)?: "
                                        "Program interrupted\n"
                                        "scriptexec: \\*\\*\\* \\[SIGINT\\] \\*\\*\\*\n");
    return std::regex_match(err, halt_report);
}

// True when the child has already ended, though it is not yet reaped: a
// signal sent now finds nothing to act on.
bool has_ended(pid_t pid)
{
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == pid;
}

TEST_P(WindUp, SignalIsNotLost)
{
    const WindUpCase& row = GetParam();
    // On a loaded machine this test may be scheduled again only after the
    // script's end has run its course; such a try shows nothing and is made
    // again.
    constexpr int tries = 5;
    for (int attempt = 1; attempt <= tries; ++attempt) {
        ScratchDir scratch;
        write_file(scratch.file("end.rexx"), row.script);
        ASSERT_EQ(mkfifo(scratch.file("ready").c_str(), 0600), 0);
        const int fifo = open(scratch.file("ready").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(fifo, 0);
        Command command = command_for({"./end.rexx"}, scratch.path);
        if (row.hangup_ignored)
            command.in_child = [] { return signal(SIGHUP, SIG_IGN) == SIG_ERR ? -1 : 0; };
        Child child = start(command);
        const bool done = wait_until_running(fifo);
        EXPECT_TRUE(done);
        const bool too_late = done && has_ended(child.pid);
        kill(child.pid, done ? row.sig : SIGKILL);
        const Outcome outcome = finish(child);
        close(fifo);
        if (too_late && attempt < tries)
            continue;
        ASSERT_FALSE(too_late) << "the script ended before the signal in every one of " << tries
                               << " tries";

        EXPECT_EQ(outcome.out, "set\n");
        // Should the signal land before the interpreter's last look for one,
        // it raises HALT in the script: an abnormal end, not a lost signal
        // either.
        if (halted_in_the_script(outcome.err) && outcome.exit_code == 3)
            return;
        EXPECT_EQ(outcome.err, row.err);
        if (row.status < 0) {
            EXPECT_EQ(outcome.signal, row.sig);
        } else {
            EXPECT_EQ(outcome.exit_code, row.status);
        }
        return;
    }
}

// Its variables take the interpreter a while to release after the last
// clause.
const char* const large = "do i = 1 to 1000000; v.i = i; end\n"
                          "say 'set'\n"
                          "call lineout 'ready', 'done'\n";

// Its last clause takes a while.
const char* const long_last_clause = "say 'set'\n"
                                     "call lineout 'ready', 'done'\n"
                                     "x = copies('ab', 100000000)\n";

const WindUpCase wind_up_cases[] = {
    {"sigint_ends_the_run", large, SIGINT, false, interrupted, 3},
    {"sigterm_ends_the_run", large, SIGTERM, false, "scriptexec: *** [SIGTERM] ***\n", 3},
    {"sighup_kills_as_by_default", large, SIGHUP, false, "", -1},
    {"sighup_ignored_by_the_caller_stays_ignored", large, SIGHUP, true, "", 0},
    {"sigint_in_the_last_clause_ends_the_run", long_last_clause, SIGINT, false, interrupted, 3},
    {"sigterm_in_the_last_clause_ends_the_run", long_last_clause, SIGTERM, false,
     "scriptexec: *** [SIGTERM] ***\n", 3},
};

INSTANTIATE_ROWS(WindUp, wind_up_cases);

}  // namespace
