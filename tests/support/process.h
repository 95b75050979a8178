#pragma once

// Runs the built programs as a user or a caller would: in a given working
// directory, with bytes on standard input, and with everything they write on
// standard output and standard error captured.

#include <sys/resource.h>
#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

struct Command {
    std::vector<std::string> argv;  // argv[0] is the program's path and its argv[0]
    std::string input;              // written to standard input, which is then closed
    std::string dir = ".";          // working directory of the child
    std::string program;            // the file to execute when argv[0] names another
    // Run in the child in order just before exec, in its working directory:
    // resource limits, signal dispositions, credentials, standard descriptors.
    // The helpers that make a command add theirs to set_up (a umask, another
    // user) and never set in_child, which is the test's own and runs last, so
    // that no step replaces another. Only async-signal-safe calls belong in
    // them. A non-zero return makes the child exit with status 127.
    std::vector<std::function<int()>> set_up;
    std::function<int()> in_child;
};

struct Outcome {
    std::string out;
    std::string err;
    int exit_code = -1;  // -1 when the child was killed by a signal
    int signal = 0;      // the signal that ended the child, or 0
};

struct Child {
    pid_t pid = -1;
    int in_fd = -1;  // still open when started with keep_stdin_open
    int out_fd = -1;
    int err_fd = -1;
    std::string input;
};

// Starts the command. With keep_stdin_open its standard input stays open
// (and command.input is written at once) until finish() or close_input().
[[nodiscard]] Child start(const Command& command, bool keep_stdin_open = false);

// Closes the child's standard input.
void close_input(Child& child);

// Feeds the pending input, collects both output streams to their end and
// reaps the child.
[[nodiscard]] Outcome finish(Child& child);

// Makes the command run as user nobody, its groups that user's alone: a
// test running as root sees what an ordinary user's run does.
constexpr uid_t nobody = 65534;
void as_nobody(Command& command);

// Steps for Command::in_child, which return non-zero when they fail.
// limit_file_size sets the limit on the size of a file written, as "ulimit -f"
// sets it, with SIGXFSZ at its default action, which kills a program that
// writes past it unless the program ignores the signal.
// pipe_without_reader_as makes fd a pipe whose reader has gone, as in
// "program | head -0"; a write to it raises SIGPIPE, at its default action
// in every child.
[[nodiscard]] int limit_file_size(rlim_t bytes);
[[nodiscard]] int pipe_without_reader_as(int fd);

// Why user nobody cannot run the program of probe here, or "" when probe,
// run as nobody, ends with status: the build may lie in a folder closed to
// other users.
[[nodiscard]] std::string why_nobody_cannot_run(Command probe, int status);

// start() and finish() in one.
[[nodiscard]] Outcome run(const Command& command);

// What cmp says of the files at a and b, over their first bytes only when
// given, with its status when that is not 0; "" when they are the same.
// Files of gigabytes compare without being read into the test.
[[nodiscard]] std::string cmp_files(const std::string& a, const std::string& b,
                                    std::optional<unsigned long long> bytes = std::nullopt);

// The user-mode emulator that runs this test, or "" when it runs on its own
// CPU. An emulator shows the process its own program as /proc/self/exe, but
// the kernel's entry for the process's thread names the emulator. Tests of
// what the emulator cannot do (seccomp filters, another process's command
// line, the memory of the program alone) skip under it, saying why.
[[nodiscard]] std::string user_emulator();

// Why a program cannot be started here with one of its standard descriptors
// closed, or "" when it can. An emulator that the kernel hands the program
// file open (binfmt_misc's flag O) may keep it in the lowest free descriptor,
// so the program would find the closed slot open on its own file.
[[nodiscard]] std::string why_standard_descriptors_cannot_be_closed();

// The path of the program called name along PATH, or "" when there is none.
[[nodiscard]] std::string on_path(const std::string& name);

// Whether strace at the given path runs and can trace a program here: not
// where tracing is forbidden (some containers) or not emulated.
[[nodiscard]] bool strace_can_trace(const std::string& strace);

// Makes the command, whose argv[0] is its program's path, run under strace
// found along PATH, which writes its trace to trace and takes options
// ("-e", "trace=read") as well.
void under_strace(Command& command, const std::string& trace,
                  const std::vector<std::string>& options);
