// Runs of the built program under strace: system calls that fail or wait
// at a chosen moment, and the order of the calls that make a replacement
// survive a power loss, which no test that kills the program can see.

#include "acctedit_e2e.h"
#include "rows.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using rows::PrintTo;

// The program run in dir under strace with the given options, its trace
// written to trace.
Command traced(const ScratchDir& dir, const std::vector<std::string>& options,
               const std::string& trace, const std::vector<std::string>& args)
{
    Command command = acctedit_in(dir, args);
    std::vector<std::string> all{"-f", "-qq"};
    all.insert(all.end(), options.begin(), options.end());
    under_strace(command, trace, all);
    return command;
}

class UnderStrace : public testing::Test {
  protected:
    void SetUp() override
    {
        const std::string strace = on_path("strace");
        if (strace.empty())
            GTEST_SKIP() << "strace is not installed (scripts/setup --checks installs it)";
        if (!strace_can_trace(strace))
            GTEST_SKIP() << "strace cannot trace here";
    }

    // Holds that the injected fault ended the run with err and status 1,
    // passwd as it was before and no passwd.tmp left.
    void expect_run_failed(const Outcome& outcome, const std::string& err,
                           const std::string& before) const
    {
        EXPECT_NE(read_file(trace).find("(INJECTED)"), std::string::npos) << read_file(trace);
        EXPECT_EQ(outcome.err, err);
        EXPECT_EQ(outcome.exit_code, 1);
        EXPECT_EQ(read_file(passwd), before);
        EXPECT_EQ(file_mode(passwd), 0400U);
        EXPECT_FALSE(file_exists(dir.file("passwd.tmp")));
    }

    ScratchDir dir;
    const std::string passwd = dir.file("passwd");
    const std::string trace = dir.file("trace");
};

// A read that fails half-way through the file is a read error, however the
// part already read looks: here it ends inside a name, a line without
// colon that would be judged malformed.
TEST_F(UnderStrace, ReadErrorInTheMiddleIsReportedAsSuch)
{
    // A line of 32 bytes, then lines of 64 whose names cover the middle of
    // each: a read of a multiple of 64 bytes ends half-way through a name.
    std::string before = "a:" + std::string(29, 'h') + "\n";
    for (int i = 0; i < 50000; ++i) {
        const std::string number = std::to_string(i);
        before += "u" + std::string(59 - number.size(), '0') + number + ":" + "h\n";
    }
    write_file(passwd, before, 0400);
    const Outcome outcome =
        run(traced(dir, {"-P", passwd, "-e", "trace=read", "-e", "inject=read:error=EIO:when=2"},
                   trace, {"-passwd", "target", "secret", "n"}));
    expect_run_failed(outcome, "passwd: Input/output error\n", before);
}

// A write that takes nothing, as a device may give when it is full, fails
// the run with passwd as it was: tried again, it could be tried for ever.
TEST_F(UnderStrace, WriteOfNothingIsAFailure)
{
    const std::string before = "alice:" + std::string(13, 'h') + "\n";
    write_file(passwd, before, 0400);
    const Outcome outcome =
        run(traced(dir, {"-e", "trace=writev", "-e", "inject=writev:retval=0:when=1"}, trace,
                   {"-add", "bob", "pw"}));
    expect_run_failed(outcome, "passwd.tmp: No space left on device\n", before);
}

// Another process rewrites passwd in place while the run writes the new
// file: what goes out must be the bytes the run checked, never bytes taken
// from the file again later.
TEST_F(UnderStrace, OnlyCheckedBytesReachTheNewFile)
{
    const std::string before = large_file(2000);  // one block
    // The other writer opens the file while it is still writable, as only
    // root could open it once it is read-only, as a run finds it.
    write_file(passwd, before, 0600);
    const int fd = open(passwd.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(chmod(passwd.c_str(), 0400), 0);
    Child child = start(traced(dir,
                               {"-e", "trace=write,writev,copy_file_range,sendfile,splice", "-e",
                                "inject=write,writev,copy_file_range,sendfile,splice:"
                                "delay_enter=1500000:when=1"},
                               trace, {"-passwd", "target", "secret", "n"}));
    // strace writes the call when it begins, before the delay.
    bool writing = false;
    for (int i = 0; i < 500 && !writing; ++i) {
        const std::string calls = read_file(trace);
        writing = calls.find("write(") != std::string::npos ||
                  calls.find("writev(") != std::string::npos ||
                  calls.find("copy_file_range(") != std::string::npos;
        if (!writing)
            std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(writing) << read_file(trace);
    // "user1:" loses its colon: a line no run accepts.
    const auto colon = static_cast<off_t>(before.find("user1:") + 5);
    ASSERT_EQ(pwrite(fd, "x", 1, colon), 1);
    (void)close(fd);

    const Outcome outcome = finish(child);
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.exit_code, 0);
    EXPECT_TRUE(matches_with_new_hash(read_file(passwd), large_file_changed(2000), "n"));
    const Outcome next = run(acctedit_in(dir, {"-remove", "user1", "hunter2"}));
    EXPECT_EQ(next.err, "");
    EXPECT_EQ(next.exit_code, 0);
}

// What a block of the file gives goes out in one gather write before the
// next read, whatever runs of lines it is made of: never more writes than
// reads, the last one that finds the end included.
TEST_F(UnderStrace, EachBlockGoesOutInOneWrite)
{
    // Runs of normal lines, pointed at where they were read, between lines
    // written back in normal form.
    std::string before;
    for (int i = 0; i < 150000; ++i)
        before += (i % 300 == 0 ? "::user" : "user") + std::to_string(i) + ":" + bob_hash + "\n";
    before += "target:" + alice_hash + "\n";
    write_file(passwd, before, 0400);
    const Outcome outcome =
        run(traced(dir, {"-y", "-e", "trace=read,write,writev,pwrite64,pwritev"}, trace,
                   {"-passwd", "target", "secret", "n"}));
    ASSERT_EQ(outcome.exit_code, 0) << outcome.err;
    const std::regex read(R"(read\(\d+</.*/passwd>, .* = \d)");
    const std::regex writev(R"(^\d+ +writev\(\d+</.*/passwd\.tmp>)");
    const std::regex other_write(R"(^\d+ +(write|pwrite64|pwritev)\(\d+</.*/passwd\.tmp>)");
    int reads = 0;
    int writevs = 0;
    int other_writes = 0;
    std::istringstream lines(read_file(trace));
    for (std::string line; std::getline(lines, line);) {
        reads += std::regex_search(line, read) ? 1 : 0;
        writevs += std::regex_search(line, writev) ? 1 : 0;
        other_writes += std::regex_search(line, other_write) ? 1 : 0;
    }
    ASSERT_GE(reads, 3) << "a file of several blocks";
    EXPECT_EQ(other_writes, 0);
    EXPECT_GE(writevs, 1);
    EXPECT_LE(writevs, reads);
}

// A failed look at the temporary file names it, not the file it replaces.
TEST_F(UnderStrace, FailedStatOfTheTempFileNamesIt)
{
    const std::string before = "alice:" + alice_hash + "\n";
    write_file(passwd, before, 0400);
    char real[PATH_MAX];
    ASSERT_NE(realpath(dir.path.c_str(), real), nullptr);
    const Outcome outcome = run(traced(dir,
                                       {"-P", std::string(real) + "/passwd.tmp", "-e",
                                        "trace=%fstat", "-e", "inject=%fstat:error=EIO"},
                                       trace, {"-passwd", "alice", "secret", "n"}));
    expect_run_failed(outcome, "passwd.tmp: Input/output error\n", before);
}

struct OwnerFault {
    const char* name;
    uid_t owner;  // of passwd, whose group is nobody's; the run is root's
    const char* error;
    std::string err;
};

class OwnerFails : public UnderStrace, public testing::WithParamInterface<OwnerFault> {};

// A refusal to hand the new file over is the old file's matter; any other
// failure is the temporary file's.
TEST_P(OwnerFails, MessageNamesTheFileConcerned)
{
    if (!running_as_root())
        GTEST_SKIP() << "needs root to hand passwd to another user";
    const std::string before = "alice:" + alice_hash + "\n";
    write_file(passwd, before, 0400);
    ASSERT_EQ(chown(passwd.c_str(), GetParam().owner, nobody), 0);
    const std::string calls = "/^fchown(32)?$";
    const Outcome outcome = run(traced(
        dir, {"-e", "trace=" + calls, "-e", "inject=" + calls + ":error=" + GetParam().error},
        trace, {"-passwd", "alice", "secret", "n"}));
    expect_run_failed(outcome, GetParam().err, before);
}

const OwnerFault owner_faults[] = {
    {"owner_refused", nobody, "EPERM", "passwd: Operation not permitted\n"},
    {"owner_not_set", nobody, "EIO", "passwd.tmp: Input/output error\n"},
    {"group_not_set", 0, "EIO", "passwd.tmp: Input/output error\n"},
};

INSTANTIATE_ROWS(OwnerFails, owner_faults);

// The line of the trace that first matches pattern, or lines.size().
std::size_t first_line(const std::vector<std::string>& lines, const std::regex& pattern)
{
    std::size_t at = 0;
    while (at < lines.size() && !std::regex_search(lines[at], pattern))
        ++at;
    return at;
}

struct FinalCase {
    const char* name;
    bool other_owner;  // passwd belongs to nobody, the run is root's
};

class FinalBeforeSync : public UnderStrace, public testing::WithParamInterface<FinalCase> {};

// The sync of the temporary file covers its owner and mode: set after it,
// a crash past the rename could leave the new passwd the runner's, at 0600.
TEST_P(FinalBeforeSync, OwnerAndModeAreSetBeforeTheSync)
{
    write_file(passwd, "alice:" + alice_hash + "\n", 0400);
    if (GetParam().other_owner) {
        if (!running_as_root())
            GTEST_SKIP() << "needs root to hand passwd to another user";
        ASSERT_EQ(chown(passwd.c_str(), nobody, nobody), 0);
    }
    const Outcome outcome = run(traced(dir, {"-y", "-e", "trace=/^(fchown(32)?|fchmod|fsync)$"},
                                       trace, {"-passwd", "alice", "secret", "n"}));
    ASSERT_EQ(outcome.exit_code, 0) << outcome.err;

    char real[PATH_MAX];
    ASSERT_NE(realpath(dir.path.c_str(), real), nullptr);
    const std::string temp = R"(\(\d+<)" + std::string(real) + R"(/passwd\.tmp>)";
    std::vector<std::string> lines;
    std::istringstream text(read_file(trace));
    for (std::string line; std::getline(text, line);)
        lines.push_back(line);
    const std::size_t sync = first_line(lines, std::regex("fsync" + temp + R"(\) += 0)"));
    ASSERT_LT(sync, lines.size()) << read_file(trace);
    EXPECT_LT(first_line(lines, std::regex("fchmod" + temp + R"(, 0400\) += 0)")), sync)
        << read_file(trace);
    if (GetParam().other_owner) {
        EXPECT_LT(first_line(lines, std::regex("fchown(32)?" + temp + R"(, 65534, 65534\) += 0)")),
                  sync)
            << read_file(trace);
    }
}

const FinalCase final_cases[] = {
    {"mode", false},
    {"owner_and_mode", true},
};

INSTANTIATE_ROWS(FinalBeforeSync, final_cases);

struct SyncCase {
    const char* name;
    std::vector<std::string> args;
    bool file_before;  // whether passwd exists before the run
};

class SyncOrder : public UnderStrace, public testing::WithParamInterface<SyncCase> {};

// The new contents are on disk before the rename makes them the file, and
// the rename is on disk after the directory is synced.
TEST_P(SyncOrder, TempFileSyncedBeforeRenameDirectoryAfter)
{
    if (GetParam().file_before)
        write_file(passwd, "alice:" + alice_hash + "\nbob:" + bob_hash + "\n", 0400);
    const Outcome outcome =
        run(traced(dir, {"-y", "-e", "trace=fsync,fdatasync,rename,renameat,renameat2"}, trace,
                   GetParam().args));
    ASSERT_EQ(outcome.exit_code, 0) << outcome.err;

    char real[PATH_MAX];
    ASSERT_NE(realpath(dir.path.c_str(), real), nullptr);
    const std::string path = real;
    const std::regex temp_sync(R"((fsync|fdatasync)\(\d+<)" + path + R"(/passwd\.tmp>\) += 0)");
    const std::regex rename(R"(rename(at2?)?\(.*"passwd\.tmp".*"passwd".*\) += 0)");
    const std::regex dir_sync(R"((fsync|fdatasync)\(\d+<)" + path + R"(>\) += 0)");
    std::istringstream lines(read_file(trace));
    int step = 0;  // 1: temporary file synced, 2: renamed, 3: directory synced
    for (std::string line; std::getline(lines, line);) {
        if (step == 0 && std::regex_search(line, temp_sync))
            step = 1;
        else if (step == 1 && std::regex_search(line, rename))
            step = 2;
        else if (step == 2 && std::regex_search(line, dir_sync))
            step = 3;
    }
    EXPECT_EQ(step, 3) << read_file(trace);
}

const SyncCase sync_cases[] = {
    {"add_to_new_file", {"-add", "carol", "pw"}, false},
    {"change", {"-passwd", "alice", "secret", "n"}, true},
    {"remove", {"-remove", "bob", "hunter2"}, true},
};

INSTANTIATE_ROWS(SyncOrder, sync_cases);

}  // namespace
