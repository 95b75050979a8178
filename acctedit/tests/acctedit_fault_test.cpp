#include "acctedit_e2e.h"
#include "paced_feed.h"
#include "rows.h"

#include <fcntl.h>
#include <grp.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using rows::PrintTo;

const std::string two_users = "alice:" + alice_hash + "\nbob:" + bob_hash + "\n";

// Waits up to five seconds for path to exist.
bool wait_for_file(const std::string& path)
{
    for (int i = 0; i < 500; ++i) {
        if (file_exists(path))
            return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

// Expects a successful change of alice's password to "n" in dir.
void expect_alice_changed(const ScratchDir& dir, const Outcome& outcome)
{
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.exit_code, 0);
    EXPECT_TRUE(matches_with_new_hash(read_file(dir.file("passwd")),
                                      "alice:@\nbob:" + bob_hash + "\n", "n"));
    EXPECT_EQ(file_mode(dir.file("passwd")), 0400U);
    EXPECT_FALSE(file_exists(dir.file("passwd.tmp")));
}

// Takes the lock that runs in dir wait for. Returns its descriptor, or -1
// when it cannot be had.
int hold_directory_lock(const ScratchDir& dir)
{
    const int held = open(dir.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (held >= 0 && flock(held, LOCK_EX) != 0) {
        close(held);
        return -1;
    }
    return held;
}

// Makes the system calls in numbers (at most eight; -1 stands for none)
// fail with error in this process and the programs it runs. For
// Command::in_child: nothing in it allocates.
int fail_system_calls(const std::vector<long>& numbers, int error)
{
    std::array<sock_filter, 11> code{};
    if (numbers.size() > code.size() - 3)
        return 1;
    std::size_t at = 0;
    code[at++] = BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr));
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        // Jumps to the last instruction, the failing return, on a match.
        const auto jump = static_cast<unsigned char>(numbers.size() - i);
        code[at++] = BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<__u32>(numbers[i]), jump, 0);
    }
    code[at++] = BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW);
    code[at++] = BPF_STMT(BPF_RET | BPF_K,
                          SECCOMP_RET_ERRNO | (static_cast<__u32>(error) & SECCOMP_RET_DATA));
    const sock_fprog program{static_cast<unsigned short>(at), code.data()};
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        return 1;
    return prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0 ? 1 : 0;
}

#ifdef SYS_rename
constexpr long rename_call = SYS_rename;
#else
constexpr long rename_call = -1;
#endif

// A system call of the run that fails, and what the run makes of it.
struct SystemFault {
    const char* name;
    std::vector<long> calls;
    std::string err;  // on standard error
    int error;
    bool changed;  // whether passwd holds the new contents after all
};

class SystemCallFails : public testing::TestWithParam<SystemFault> {};

TEST_P(SystemCallFails, RunEndsAsDocumented)
{
    if (!user_emulator().empty())
        GTEST_SKIP() << "the emulator " << user_emulator() << " refuses seccomp filters";
    const SystemFault& row = GetParam();
    const ScratchDir dir;
    write_file(dir.file("passwd"), two_users, 0400);
    Command command = acctedit_in(dir, {"-passwd", "alice", "secret", "n"});
    command.in_child = [calls = row.calls, error = row.error] {
        return fail_system_calls(calls, error);
    };
    const Outcome outcome = run(command);
    if (row.changed)
        expect_alice_changed(dir, outcome);
    else
        expect_failed_unchanged(dir, outcome, row.err, two_users);
}

const SystemFault system_faults[] = {
    {"salt_source", {SYS_getrandom}, "getrandom: Function not implemented\n", ENOSYS, false},
    {"sync_of_new_file",
     {SYS_fsync, SYS_fdatasync},
     "passwd.tmp: Input/output error\n",
     EIO,
     false},
    {"mode_of_new_file", {SYS_fchmod}, "passwd.tmp: Operation not permitted\n", EPERM, false},
    {"rename",
     {rename_call, SYS_renameat, SYS_renameat2},
     "passwd.tmp: Operation not permitted\n",
     EPERM,
     false},
    {"no_locking_goes_on_without", {SYS_flock}, "", ENOLCK, true},
    {"unsupported_locking_goes_on_without", {SYS_flock}, "", EOPNOTSUPP, true},
    {"refused_lock_stops_the_run", {SYS_flock}, ".: Invalid argument\n", EINVAL, false},
};

INSTANTIATE_ROWS(SystemCallFails, system_faults);

struct LinkKind {
    const char* name;
    bool symbolic;
};

class TempLink : public testing::TestWithParam<LinkKind> {};

TEST_P(TempLink, IsReplacedNeverWrittenThrough)
{
    const bool symbolic = GetParam().symbolic;
    const ScratchDir dir;
    write_file(dir.file("passwd"), two_users);
    write_file(dir.file("victim"), "precious\n", 0644);
    const std::string victim = dir.file("victim");
    const std::string temp = dir.file("passwd.tmp");
    ASSERT_EQ(symbolic ? symlink(victim.c_str(), temp.c_str()) : link(victim.c_str(), temp.c_str()),
              0);

    expect_alice_changed(dir, run(acctedit_in(dir, {"-passwd", "alice", "secret", "n"})));
    EXPECT_EQ(read_file(victim), "precious\n");
    EXPECT_EQ(file_mode(victim), 0644U);
}

const LinkKind link_kinds[] = {{"hard_link", false}, {"symlink", true}};

INSTANTIATE_ROWS(TempLink, link_kinds);

// A file-size limit below the size of the new file, as a plain "ulimit -f"
// sets it: the signal it raises at its default action, which would kill the
// run and leave a part of the file behind.
struct SizeLimit {
    const char* name;
    int entries;
    rlim_t limit;
};

class FileSizeLimit : public testing::TestWithParam<SizeLimit> {};

TEST_P(FileSizeLimit, FailedWriteLeavesPasswdAlone)
{
    const ScratchDir dir;
    const std::string before = large_file(GetParam().entries);
    write_file(dir.file("passwd"), before, 0400);
    Command command = acctedit_in(dir, {"-passwd", "target", "secret", "n"});
    command.in_child = [size = GetParam().limit] { return limit_file_size(size); };
    expect_failed_unchanged(dir, run(command), "passwd.tmp: File too large\n", before);
}

// Within the first block, and after several blocks have gone out.
const SizeLimit size_limits[] = {
    {"small", 200, 1024},
    {"large", 100000, 1 << 20},
};

INSTANTIATE_ROWS(FileSizeLimit, size_limits);

// The megabyte buffers of a pass are not on the stack, which ulimit -s may
// have made smaller than one of them.
TEST(StackLimit, HalfAMegabyteIsEnough)
{
    const ScratchDir dir;
    write_file(dir.file("passwd"), large_file(2000), 0400);
    Command command = acctedit_in(dir, {"-passwd", "target", "secret", "n"});
    command.in_child = [] {
        const rlimit limit{rlim_t{512} * 1024, rlim_t{512} * 1024};
        return setrlimit(RLIMIT_STACK, &limit) != 0 ? 1 : 0;
    };
    const Outcome outcome = run(command);
    EXPECT_EQ(outcome.signal, 0);
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.exit_code, 0);
    EXPECT_TRUE(
        matches_with_new_hash(read_file(dir.file("passwd")), large_file_changed(2000), "n"));
}

// Input that reaches the run in pieces, as a pipe or a network file system
// hands it out: one read returns one piece.
struct PieceCase {
    const char* name;
    std::vector<std::string> pieces;
};

// Splits bytes into pieces of one byte each.
std::vector<std::string> bytes_of(const std::string& bytes)
{
    std::vector<std::string> pieces;
    for (const char byte : bytes)
        pieces.emplace_back(1, byte);
    return pieces;
}

class ShortReads : public testing::TestWithParam<PieceCase> {};

// Where a read happens to end never changes the result: the run on the
// pieces ends as the run on the same bytes in a regular file.
TEST_P(ShortReads, ReadAsTheWholeFile)
{
    std::string whole;
    std::vector<std::size_t> sizes;
    for (const std::string& piece : GetParam().pieces) {
        whole += piece;
        sizes.push_back(piece.size());
    }
    const ScratchDir regular;
    write_file(regular.file("passwd"), whole, 0400);
    const Outcome expected = run(acctedit_in(regular, {"-remove", "bob", "hunter2"}));
    ASSERT_EQ(expected.exit_code, 0) << expected.err;

    const ScratchDir dir;
    const std::string fifo = dir.file("passwd");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::thread feeder = fifo_feed(fifo, whole, sizes);
    const Outcome outcome = run(acctedit_in(dir, {"-remove", "bob", "hunter2"}));
    feeder.join();
    EXPECT_EQ(outcome.err, expected.err);
    EXPECT_EQ(outcome.exit_code, expected.exit_code);
    // A FIFO still there would hold the reading of it below.
    struct stat st = {};
    ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
    ASSERT_TRUE(S_ISREG(st.st_mode)) << "passwd was not replaced";
    EXPECT_EQ(read_file(fifo), read_file(regular.file("passwd")));
    EXPECT_EQ(file_mode(fifo), 0400U);
    EXPECT_FALSE(file_exists(dir.file("passwd.tmp")));
}

const std::string bob_line = "bob:" + bob_hash + "\n";

const PieceCase piece_cases[] = {
    {"split_inside_a_hash",
     {"alice:abNANd1", "rDfiNc\n" + bob_line + "carol:" + carol_hash + "\n"}},
    {"crlf_split_between_reads",
     {"alice:" + alice_hash + "\r", "\nbob:" + bob_hash + "\r\ncarol:" + carol_hash + "\r\n"}},
    {"one_byte_at_a_time",
     bytes_of("::alice:" + alice_hash + "\r\n" + bob_line + "carol:" + carol_hash)},
    // The piece loses its colons in normal form, so that it reads back whole.
    {"long_line_split_inside_its_first_piece",
     {"::::a:" + std::string(3000, 'h'), std::string(2113, 'h') + bob_line + "c:h\n"}},
    // Written as fast as the pipe takes it, which hands it out in reads
    // shorter than a block.
    {"large_input_at_the_pace_of_the_pipe", {large_file(20000) + bob_line}},
};

INSTANTIATE_ROWS(ShortReads, piece_cases);

// Standard error a pipe whose reader has gone, as in "acctedit ... 2>&1 |
// head -0": the message is lost, the run ends as it would have.
struct BrokenPipeCase {
    const char* name;
    std::vector<std::string> args;
    std::optional<std::string> before;
    int status;
    std::string after;  // with "@" for a fresh hash of "pw"
};

class BrokenStandardError : public testing::TestWithParam<BrokenPipeCase> {};

TEST_P(BrokenStandardError, RunEndsWithItsOwnStatus)
{
    const BrokenPipeCase& row = GetParam();
    const ScratchDir dir;
    if (row.before)
        write_file(dir.file("passwd"), *row.before, 0400);
    Command command = acctedit_in(dir, row.args);
    command.in_child = [] { return pipe_without_reader_as(STDERR_FILENO); };
    const Outcome outcome = run(command);
    EXPECT_EQ(outcome.signal, 0);
    EXPECT_EQ(outcome.exit_code, row.status);
    EXPECT_TRUE(matches_with_new_hash(read_file(dir.file("passwd")), row.after, "pw"))
        << read_file(dir.file("passwd"));
    EXPECT_EQ(file_mode(dir.file("passwd")), 0400U);
    EXPECT_FALSE(file_exists(dir.file("passwd.tmp")));
}

const BrokenPipeCase broken_pipe_cases[] = {
    {"add_to_missing_file", {"-add", "dave", "pw"}, std::nullopt, 0, "dave:@\n"},
    {"remove_with_wrong_password", {"-remove", "alice", "wrong"}, two_users, 1, two_users},
};

INSTANTIATE_ROWS(BrokenStandardError, broken_pipe_cases);

TEST(ReadError, IsReportedAndNothingIsLeft)
{
    const ScratchDir dir;
    ASSERT_EQ(mkdir(dir.file("passwd").c_str(), 0755), 0);
    const Outcome outcome = run(acctedit_in(dir, {"-remove", "bob", "hunter2"}));
    EXPECT_EQ(outcome.err, "passwd: Is a directory\n");
    EXPECT_EQ(outcome.exit_code, 1);
    EXPECT_FALSE(file_exists(dir.file("passwd.tmp")));
}

struct SignalCase {
    const char* name;
    int sig;
};

class Interruption : public testing::TestWithParam<SignalCase> {};

TEST_P(Interruption, DuringThePassEndsWithStatus3AndNoTempFile)
{
    const ScratchDir dir;
    const std::string fifo = dir.file("passwd");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    Child child = start(acctedit_in(dir, {"-remove", "bob", "hunter2"}));

    // The run opens the FIFO, creates its temporary file and then waits
    // for more lines than the one given here.
    int writer = -1;
    for (int i = 0; i < 500 && writer < 0; ++i) {
        writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer < 0)
            std::this_thread::sleep_for(10ms);
    }
    ASSERT_GE(writer, 0);
    const std::string line = "alice:" + alice_hash + "\n";
    ASSERT_EQ(write(writer, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    EXPECT_TRUE(wait_for_file(dir.file("passwd.tmp")));

    ASSERT_EQ(kill(child.pid, GetParam().sig), 0);
    const Outcome outcome = finish(child);
    close(writer);
    EXPECT_EQ(outcome.err, std::string("acctedit: terminated by ") + GetParam().name + "\n");
    EXPECT_EQ(outcome.exit_code, 3);
    EXPECT_FALSE(file_exists(dir.file("passwd.tmp")));
    struct stat st = {};
    ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

const SignalCase signal_cases[] = {{"SIGINT", SIGINT}, {"SIGTERM", SIGTERM}};

INSTANTIATE_ROWS(Interruption, signal_cases);

// Whether the process pid has not ended: its state in the kernel's list is
// not that of a zombie, which the caller has yet to reap.
bool still_running(pid_t pid)
{
    const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t end = stat.rfind(')');
    return end != std::string::npos && end + 2 < stat.size() && stat[end + 2] != 'Z';
}

// A second run waits for the lock of the first, and other users see the
// passwords of its command line only until it starts: while it waits they
// are gone from it.
TEST(Lock, SecondRunWaitsWithItsPasswordsOffTheCommandLine)
{
    const ScratchDir dir;
    write_file(dir.file("passwd"), two_users);
    const int held = hold_directory_lock(dir);
    ASSERT_GE(held, 0);

    Child child = start(acctedit_in(dir, {"-passwd", "alice", "secret", "n3wpass"}));
    // Each byte of the two passwords becomes a NUL.
    const std::string hidden = std::string(ACCTEDIT_PATH) + '\0' + "-passwd" + '\0' + "alice" +
                               '\0' + std::string(7 + 8, '\0');
    // Under an emulator the kernel shows the emulator's command line, not the program's: there
    // the wait is seen only as a run that has not ended.
    const bool seen = user_emulator().empty();
    std::string cmdline;
    bool waiting = false;
    for (int i = 0; i < 500 && cmdline != hidden && !waiting; ++i) {
        std::this_thread::sleep_for(10ms);
        if (seen)
            cmdline = read_file("/proc/" + std::to_string(child.pid) + "/cmdline");
        else
            waiting = still_running(child.pid);
    }
    if (seen) {
        EXPECT_EQ(cmdline, hidden);
    } else {
        EXPECT_TRUE(waiting);
    }
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(read_file(dir.file("passwd")), two_users);
    EXPECT_FALSE(file_exists(dir.file("passwd.tmp")));

    close(held);
    const Outcome outcome = finish(child);
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.exit_code, 0);
    EXPECT_TRUE(matches_with_new_hash(read_file(dir.file("passwd")),
                                      "alice:@\nbob:" + bob_hash + "\n", "n3wpass"));
    EXPECT_EQ(file_mode(dir.file("passwd")), 0400U);
    if (!seen)
        GTEST_SKIP() << "the command line of a program under the emulator " << user_emulator()
                     << " is not the program's own";
}

// A lock that is never let go, such as any process that may read the
// directory can take, ends the run after a bounded wait with nothing
// changed. The alarm, which survives the exec, ends a run that would wait on.
TEST(Lock, LockNeverLetGoEndsTheRunAfterTenSeconds)
{
    const ScratchDir dir;
    write_file(dir.file("passwd"), two_users, 0400);
    const int held = open(dir.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_SH), 0);

    Command command = acctedit_in(dir, {"-passwd", "alice", "secret", "n"});
    command.in_child = [] {
        alarm(30);
        return 0;
    };
    const auto started = std::chrono::steady_clock::now();
    const Outcome outcome = run(command);
    const auto waited = std::chrono::steady_clock::now() - started;
    close(held);
    expect_failed_unchanged(
        dir, outcome,
        "acctedit: directory '.' locked by another process for 10 seconds - aborted\n", two_users);
    EXPECT_GE(waited, 10s);
}

// Puts a new file in place of passwd in dir, as a finishing run does.
bool rename_new_file_over(const ScratchDir& dir)
{
    write_file(dir.file("passwd.new"), two_users, 0400);
    return std::rename(dir.file("passwd.new").c_str(), dir.file("passwd").c_str()) == 0;
}

// Moves passwd in dir away and back: the file under the name then has the
// inode number of the one seen before and a later change time, as a new file
// has when the file system hands it the number the old one freed.
bool move_away_and_back(const ScratchDir& dir)
{
    const std::string away = dir.file("passwd.away");
    return std::rename(dir.file("passwd").c_str(), away.c_str()) == 0 &&
           std::rename(away.c_str(), dir.file("passwd").c_str()) == 0;
}

// How a holder of the lock makes passwd a new file.
struct Replacement {
    const char* name;
    bool (*replace)(const ScratchDir& dir);
};

// Runs that queue for the lock hold it, one after another, for longer than
// the wait in all, each replacing passwd as it finishes: the waiting run waits
// for as long as they keep finishing and then makes its change. Here one
// holder plays the whole queue, 13 s long, a finish every second.
class QueueOfRuns : public testing::TestWithParam<Replacement> {};

TEST_P(QueueOfRuns, ThatKeepsFinishingIsWaitedOut)
{
    const ScratchDir dir;
    write_file(dir.file("passwd"), two_users, 0400);
    const int held = hold_directory_lock(dir);
    ASSERT_GE(held, 0);

    Command command = acctedit_in(dir, {"-passwd", "alice", "secret", "n"});
    command.in_child = [] {
        alarm(30);
        return 0;
    };
    Child child = start(command);
    bool replaced = true;
    for (int i = 0; i < 13 && replaced; ++i) {
        std::this_thread::sleep_for(1s);
        replaced = GetParam().replace(dir);
    }
    EXPECT_TRUE(replaced);
    EXPECT_TRUE(still_running(child.pid));
    close(held);
    expect_alice_changed(dir, finish(child));
}

const Replacement replacements[] = {
    {"new_file_renamed_over_it", rename_new_file_over},
    {"inode_number_seen_before_comes_back", move_away_and_back},
};

INSTANTIATE_ROWS(QueueOfRuns, replacements);

TEST(ParallelRuns, AllAddsArrive)
{
    const ScratchDir dir;
    write_file(dir.file("passwd"), "");
    constexpr int runs = 20;
    std::vector<Child> children;
    for (int i = 0; i < runs; ++i) {
        const std::string n = std::to_string(i);
        children.push_back(start(acctedit_in(dir, {"-add", "user" + n, "pw" + n})));
    }
    for (Child& child : children) {
        const Outcome outcome = finish(child);
        EXPECT_EQ(outcome.err, "");
        EXPECT_EQ(outcome.exit_code, 0);
    }

    std::map<std::string, std::string> entries;
    std::istringstream lines(read_file(dir.file("passwd")));
    for (std::string line; std::getline(lines, line);) {
        const std::size_t colon = line.find(':');
        ASSERT_NE(colon, std::string::npos) << line;
        EXPECT_TRUE(entries.emplace(line.substr(0, colon), line.substr(colon + 1)).second) << line;
    }
    ASSERT_EQ(entries.size(), static_cast<std::size_t>(runs));
    for (int i = 0; i < runs; ++i) {
        const std::string n = std::to_string(i);
        EXPECT_TRUE(is_new_hash_for(entries["user" + n], ("pw" + n).c_str())) << n;
    }
    EXPECT_FALSE(file_exists(dir.file("passwd.tmp")));
}

TEST(Kill, PasswdIsAlwaysExactlyOldOrNew)
{
    const ScratchDir dir;
    const std::string passwd = dir.file("passwd");
    std::string contents = large_file(40000);
    write_file(passwd, contents);
    const std::size_t at = contents.find("target:");
    const std::string head = contents.substr(0, at);
    const std::string tail = contents.substr(contents.find('\n', at) + 1);
    const std::string changed = head + "target:@\n" + tail;

    // One uninterrupted change tells how long a run takes.
    std::string password = "secret";
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(run(acctedit_in(dir, {"-p", "target", password, "first"})).exit_code, 0);
    const auto span = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - started);
    password = "first";
    contents = read_file(passwd);

    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<long> delay(0, span.count() * 3 / 2);
    for (int i = 0; i < 30; ++i) {
        const std::string next = "pw" + std::to_string(i);
        Child child = start(acctedit_in(dir, {"-p", "target", password, next}));
        std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
        kill(child.pid, SIGKILL);
        (void)finish(child);

        const std::string now = read_file(passwd);
        if (now == contents)
            continue;
        ASSERT_TRUE(matches_with_new_hash(now, changed, next.c_str()))
            << "round " << i << " left neither the old nor the new contents";
        password = next;
        contents = now;
    }

    // A run after all that replaces any stale temporary file and finishes.
    const Outcome outcome = run(acctedit_in(dir, {"-p", "target", password, "last"}));
    EXPECT_EQ(outcome.exit_code, 0);
    EXPECT_TRUE(matches_with_new_hash(read_file(passwd), changed, "last"));
    EXPECT_FALSE(file_exists(dir.file("passwd.tmp")));
}

class Owner : public testing::Test {
  protected:
    void SetUp() override
    {
        if (!running_as_root())
            GTEST_SKIP() << "needs root to hand files to another user";
        ASSERT_EQ(chmod(dir.path.c_str(), 0777), 0);
        if (const std::string why = why_nobody_cannot_run(acctedit_in(dir, {}), 2); !why.empty())
            GTEST_SKIP() << why;
        write_file(passwd, two_users, 0644);
    }

    ScratchDir dir;
    const std::string passwd = dir.file("passwd");
};

// Who may change a file owned by another user, and who owns the new file.
struct OwnerCase {
    const char* name;
    gid_t group;        // of the file, owned by nobody
    bool run_as_owner;  // else as root
    gid_t new_group;
};

class OwnerKept : public Owner, public testing::WithParamInterface<OwnerCase> {};

TEST_P(OwnerKept, NewFileKeepsTheOwner)
{
    const OwnerCase& row = GetParam();
    ASSERT_EQ(chown(passwd.c_str(), nobody, row.group), 0);
    Command command = acctedit_in(dir, {"-passwd", "alice", "secret", "n"});
    if (row.run_as_owner)
        as_nobody(command);
    expect_alice_changed(dir, run(command));
    struct stat st = {};
    ASSERT_EQ(stat(passwd.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, nobody);
    EXPECT_EQ(st.st_gid, row.new_group);
}

const OwnerCase owner_cases[] = {
    {"privileged_run_keeps_owner_and_group", nobody, false, nobody},
    {"owner_needs_no_privilege", nobody, true, nobody},
    // The owner keeps the file even where its group is one the owner is not
    // in: the new file then has the owner's own group.
    {"owner_outside_the_group_keeps_the_file", 0, true, nobody},
};

INSTANTIATE_ROWS(OwnerKept, owner_cases);

// A directory the runner may write but not read cannot be locked (nor
// synced): the run stops before it opens any file.
TEST_F(Owner, UnreadableDirectoryStopsTheRun)
{
    ASSERT_EQ(chown(passwd.c_str(), nobody, nobody), 0);
    ASSERT_EQ(chown(dir.path.c_str(), nobody, nobody), 0);
    ASSERT_EQ(chmod(dir.path.c_str(), 0300), 0);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-passwd", "alice", "secret", "n"},
          std::vector<std::string>{"-add", "carol", "pw"}}) {
        SCOPED_TRACE(args[0]);
        Command command = acctedit_in(dir, args);
        as_nobody(command);
        expect_failed_unchanged(dir, run(command), ".: Permission denied\n", two_users, 0644);
    }
}

TEST_F(Owner, UnprivilegedRunCannotTakeAnotherUsersFile)
{
    Command command = acctedit_in(dir, {"-passwd", "alice", "secret", "n"});
    as_nobody(command);
    expect_failed_unchanged(dir, run(command), "passwd: Operation not permitted\n", two_users,
                            0644);
}

}  // namespace

namespace {

// The standard descriptors a caller left closed when it started the program.
struct ClosedStreams {
    const char* name;
    std::array<bool, 3> closed;
};

class ClosedStandardStreams : public testing::TestWithParam<ClosedStreams> {};

// The new file would otherwise take the number of standard error and receive
// the "doesn't exist - created" line as its first entry.
TEST_P(ClosedStandardStreams, MessagesNeverLandInTheNewFile)
{
    if (const std::string why = why_standard_descriptors_cannot_be_closed(); !why.empty())
        GTEST_SKIP() << why;
    const ScratchDir dir;
    Command command = acctedit_in(dir, {"-add", "bob", "hunter2"});
    const std::array<bool, 3> closed = GetParam().closed;
    command.in_child = [closed] {
        for (int fd = 0; fd < 3; ++fd) {
            if (closed[static_cast<std::size_t>(fd)])
                (void)close(fd);
        }
        return 0;
    };
    const Outcome outcome = run(command);
    EXPECT_EQ(outcome.exit_code, 0);
    EXPECT_TRUE(matches_with_new_hash(read_file(dir.file("passwd")), "bob:@\n", "hunter2"))
        << read_file(dir.file("passwd"));
    EXPECT_EQ(file_mode(dir.file("passwd")), 0400U);
    EXPECT_FALSE(file_exists(dir.file("passwd.tmp")));
}

const ClosedStreams closed_streams[] = {
    {"stdout_and_stderr", {false, true, true}},
    {"all_three", {true, true, true}},
};

INSTANTIATE_ROWS(ClosedStandardStreams, closed_streams);

}  // namespace
