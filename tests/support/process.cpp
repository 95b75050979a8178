/*
 * Runs a program with its three standard streams on pipes and turns what it does into an Outcome.
 * start() forks and returns a Child that owns the parent's pipe ends; finish() feeds and drains
 * them in one poll loop, then reaps the process; run() joins the two, and the checks with cmp,
 * strace and user nobody go through run(). A pipe, fork or poll that fails in the parent aborts
 * the test, while a failed step in the child shows as exit status 127. Helpers that alter a
 * Command must be called before start(), which forks with what the Command then holds.
 */
#include "process.h"

#include "write_all.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

void fail(const char* what)
{
    std::perror(what);
    std::abort();
}

void make_pipe(int fds[2])
{
    // Close-on-exec keeps the parent's ends out of the program: a child that inherited the writing
    // end of its own input would never see end of file. The copies dup2 makes in the child do not
    // carry the flag.
    if (pipe2(fds, O_CLOEXEC) != 0)
        fail("pipe2");
}

void close_fd(int& fd)
{
    // The -1 left behind marks the descriptor closed, so a second call does nothing and cannot
    // close a number that has since been reused. finish() relies on this after close_input().
    if (fd >= 0)
        close(fd);
    fd = -1;
}

}  // namespace

Child start(const Command& command, bool keep_stdin_open)
{
    int in[2], out[2], err[2];
    make_pipe(in);
    make_pipe(out);
    make_pipe(err);

    // Built before the fork, so the child need not allocate for it. The pointers lead into
    // command's own strings, and execv does not write through them.
    std::vector<char*> argv;
    argv.reserve(command.argv.size() + 1);
    for (const std::string& arg : command.argv)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const char* program = command.program.empty() ? argv[0] : command.program.c_str();

    const pid_t pid = fork();
    if (pid < 0)
        fail("fork");
    if (pid == 0) {
        // The test runner may have blocked or ignored signals; a program
        // under test starts with the defaults, as from a shell.
        sigset_t none;
        sigemptyset(&none);
        if (sigprocmask(SIG_SETMASK, &none, nullptr) != 0 || signal(SIGPIPE, SIG_DFL) == SIG_ERR)
            _exit(127);
        if (dup2(in[0], 0) < 0 || dup2(out[1], 1) < 0 || dup2(err[1], 2) < 0)
            _exit(127);
        // Changing directory comes before the steps and exec, so relative paths in both, the
        // program's included, are taken from command.dir.
        if (chdir(command.dir.c_str()) != 0)
            _exit(127);
        for (const std::function<int()>& step : command.set_up) {
            if (step() != 0)
                _exit(127);
        }
        if (command.in_child && command.in_child() != 0)
            _exit(127);
        execv(program, argv.data());
        // Reached only when execv fails. _exit skips the exit handlers and stdio buffers copied
        // from the test, which would otherwise run or be flushed twice.
        _exit(127);
    }

    // While the parent held a writing end of the output pipes, its reads would never report end of
    // file and finish() would wait forever.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    Child child{pid, in[1], out[0], err[0], command.input};
    if (keep_stdin_open) {
        // Hand the input over now; the caller closes the pipe when it likes.
        if (!write_all(child.in_fd, child.input))
            fail("write");
        // Cleared so that finish() finds nothing pending and does not send the input a second
        // time.
        child.input.clear();
    } else if (child.input.empty()) {
        close_fd(child.in_fd);
    }
    return child;
}

void close_input(Child& child)
{
    close_fd(child.in_fd);
}

Outcome finish(Child& child)
{
    Outcome outcome;
    size_t written = 0;
    char buffer[65536];
    // A child that exits without reading its input must not kill the test.
    if (signal(SIGPIPE, SIG_IGN) == SIG_ERR)
        fail("signal");
    // A write of the input that waited for room would hold the test while the
    // child waits for its output to be read: each write takes what fits.
    if (child.in_fd >= 0 && fcntl(child.in_fd, F_SETFL, O_NONBLOCK) != 0)
        fail("fcntl");
    // Ends when both outputs reach end of file, which needs every holder of their writing ends to
    // be gone, including processes the child itself started.
    while (child.out_fd >= 0 || child.err_fd >= 0) {
        pollfd fds[3];
        nfds_t count = 0;
        const bool feeding = child.in_fd >= 0 && written < child.input.size();
        if (feeding)
            fds[count++] = {child.in_fd, POLLOUT, 0};
        if (child.out_fd >= 0)
            fds[count++] = {child.out_fd, POLLIN, 0};
        if (child.err_fd >= 0)
            fds[count++] = {child.err_fd, POLLIN, 0};
        if (poll(fds, count, -1) < 0) {
            if (errno == EINTR)
                continue;
            fail("poll");
        }
        for (nfds_t i = 0; i < count; ++i) {
            // poll also reports hang-ups and errors that were not asked for, so the test is for
            // any event; the read or write below then finds out which it is.
            if (fds[i].revents == 0)
                continue;
            if (fds[i].fd == child.in_fd) {
                // A partial write moves written on: if 65536 of 100000 bytes fit, the next round
                // offers the other 34464. EINTR and EAGAIN leave it unchanged, so the same bytes
                // are tried again.
                const ssize_t n =
                    write(child.in_fd, child.input.data() + written, child.input.size() - written);
                if (n < 0 && errno != EINTR && errno != EAGAIN)
                    written = child.input.size();  // the child closed its input
                else if (n > 0)
                    written += static_cast<size_t>(n);
                if (written == child.input.size())
                    close_fd(child.in_fd);
                continue;
            }
            // A reference to the Child's own field, so that close_fd sets that field to -1 and the
            // loop condition sees it.
            int& fd = fds[i].fd == child.out_fd ? child.out_fd : child.err_fd;
            std::string& sink = fds[i].fd == child.out_fd ? outcome.out : outcome.err;
            const ssize_t n = read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                close_fd(fd);
            else
                sink.append(buffer, static_cast<size_t>(n));
        }
    }
    close_fd(child.in_fd);

    int status = 0;
    // Waiting comes after draining: a child blocked on a full output pipe could not exit, and the
    // wait would not return.
    while (waitpid(child.pid, &status, 0) < 0) {
        if (errno != EINTR)
            fail("waitpid");
    }
    if (WIFEXITED(status))
        outcome.exit_code = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        outcome.signal = WTERMSIG(status);
    child.pid = -1;
    return outcome;
}

Outcome run(const Command& command)
{
    Child child = start(command);
    return finish(child);
}

void as_nobody(Command& command)
{
    command.set_up.emplace_back([] {
        const gid_t group = nobody;
        // The user changes last, because giving up root first would take away the right to change
        // groups. Without that right a step fails and the child ends with 127.
        return setgroups(1, &group) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0 ? 1 : 0;
    });
}

int limit_file_size(rlim_t bytes)
{
    // start() resets only SIGPIPE. An ignored SIGXFSZ would survive exec, and a write past the
    // limit would then fail with EFBIG instead of killing the program.
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    const rlimit limit{bytes, bytes};
    if (sigaction(SIGXFSZ, &action, nullptr) != 0)
        return 1;
    return setrlimit(RLIMIT_FSIZE, &limit) != 0 ? 1 : 0;
}

int pipe_without_reader_as(int fd)
{
    int ends[2];
    if (pipe(ends) != 0 || dup2(ends[1], fd) < 0)
        return 1;
    // pipe() sets no close-on-exec flag, so a reading end left open would pass to the program, and
    // writes to fd would fill the pipe instead of raising SIGPIPE.
    return close(ends[0]) != 0 || close(ends[1]) != 0 ? 1 : 0;
}

std::string why_nobody_cannot_run(Command probe, int status)
{
    as_nobody(probe);
    return run(probe).exit_code == status ? "" : "user nobody cannot run the built program here";
}

std::string cmp_files(const std::string& a, const std::string& b,
                      std::optional<unsigned long long> bytes)
{
    Command compare;
    compare.argv = {"/usr/bin/cmp"};
    if (bytes)
        compare.argv.insert(compare.argv.end(), {"-n", std::to_string(*bytes)});
    compare.argv.insert(compare.argv.end(), {a, b});
    const Outcome compared = run(compare);
    std::string said = compared.out + compared.err;
    // A cmp that could not start prints nothing and ends with 127; adding the status keeps that
    // from looking like equal files.
    if (compared.exit_code != 0)
        said += "(cmp ended with status " + std::to_string(compared.exit_code) + ")";
    return said;
}

namespace {

std::string link_target(const std::string& path)
{
    std::string target(4096, '\0');
    const ssize_t n = readlink(path.c_str(), target.data(), target.size());
    // readlink adds no terminator and returns the length, so the string is cut to it; a failure
    // gives "".
    target.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return target;
}

}  // namespace

std::string user_emulator()
{
    // Worked out once, on the first call, and kept for the rest of the process.
    static const std::string emulator = [] {
        const std::string thread_program =
            link_target("/proc/self/task/" + std::to_string(gettid()) + "/exe");
        return thread_program != link_target("/proc/self/exe") ? thread_program : std::string();
    }();
    return emulator;
}

std::string why_standard_descriptors_cannot_be_closed()
{
    if (user_emulator().empty())
        return "";
    return "under the emulator " + user_emulator() +
           " a closed standard descriptor may hold the program file";
}

bool strace_can_trace(const std::string& strace)
{
    if (access(strace.c_str(), X_OK) != 0)
        return false;
    Command probe;
    probe.argv = {strace, "-o", "/dev/null", "/bin/true"};
    return run(probe).exit_code == 0;
}

std::string on_path(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::string_view dirs = path != nullptr ? path : "/usr/bin:/bin";
    while (!dirs.empty()) {
        // An empty element means the current directory: "/a::/b" tries /a/name, ./name and /b/name
        // in that order.
        const size_t colon = dirs.find(':');
        const std::string dir(dirs.substr(0, colon));
        std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
        dirs.remove_prefix(colon == std::string_view::npos ? dirs.size() : colon + 1);
    }
    return "";
}

void under_strace(Command& command, const std::string& trace,
                  const std::vector<std::string>& options)
{
    const std::string strace = on_path("strace");
    std::vector<std::string> prefix{strace, "-o", trace};
#ifdef ACCTKIT_SANITIZED
    // The leak checker cannot work in a traced process; the other options
    // the run was given still hold.
    const char* asan = std::getenv("ASAN_OPTIONS");
    // The option goes last so that it overrides an earlier setting: a given "x=1" becomes
    // "x=1:detect_leaks=0".
    const std::string given = asan != nullptr && *asan != '\0' ? std::string(asan) + ":" : "";
    prefix.insert(prefix.end(), {"-E", "ASAN_OPTIONS=" + given + "detect_leaks=0"});
#endif
    prefix.insert(prefix.end(), options.begin(), options.end());
    // The whole old command line follows strace's own: {prog, arg} becomes {strace, -o, trace,
    // options, prog, arg}. Any earlier command.program is replaced, so argv[0] must itself be a
    // path that can be run.
    command.argv.insert(command.argv.begin(), prefix.begin(), prefix.end());
    command.program = strace;
}
