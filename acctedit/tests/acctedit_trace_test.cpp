// Runs of the built program under strace: system calls that fail or wait
// at a chosen moment, and the order of the calls that make a replacement
// survive a power loss, which no test that kills the program can see.

#include "acctedit_e2e.h"
#include "rows.h"
#include "strace_test.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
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

class UnderStrace : public StraceTest {
  protected:
    // Holds that the injected fault ended the run with err and status 1,
    // passwd as it was before and no passwd.tmp left.
    void expect_run_failed(const Outcome& outcome, const std::string& err,
                           const std::string& before) const
    {
        EXPECT_NE(read_file(trace).find("(INJECTED)"), std::string::npos) << read_file(trace);
        expect_failed_unchanged(dir, outcome, err, before);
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
    const Outcome outcome = run(traced(dir,
                                       {"-P", real_path(dir.path) + "/passwd.tmp", "-e",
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

// Where calls is not found in the trace text in this order, one line after
// another, with what the trace holds; "" where it is.
std::string out_of_order(const std::string& text, const std::vector<std::string>& calls)
{
    std::istringstream lines(text);
    std::string line;
    for (const std::string& call : calls) {
        const std::regex pattern(call);
        bool found = false;
        while (!found && std::getline(lines, line))
            found = std::regex_search(line, pattern);
        if (!found) {
            std::string fault = "no " + call + " after the calls before it in:\n";
            return fault.append(text);
        }
    }
    return "";
}

// In the calls of a row: the directory, with its links resolved, and the
// descriptors of the temporary file and the directory as strace -y shows them.
const std::string temp_fd = R"(\(\d+<DIR/passwd\.tmp>)";
const std::string dir_fd = R"(\(\d+<DIR>)";

struct CallOrderCase {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> calls;  // patterns of calls that must come in this order
    bool file_before = true;         // whether passwd exists before the run
    bool other_owner = false;        // passwd belongs to nobody, the run is root's
};

class CallOrder : public UnderStrace, public testing::WithParamInterface<CallOrderCase> {};

// What a crash leaves depends on the order of the calls that make the new
// file: the sync of the temporary file covers its owner and mode only when
// it comes after them, else a crash past the rename could leave the new
// passwd the runner's, at 0600; the new contents are on disk before the
// rename makes them the file, and the rename is on disk once the directory
// is synced after it.
TEST_P(CallOrder, TheseCallsInThisOrder)
{
    const CallOrderCase& row = GetParam();
    if (row.file_before)
        write_file(passwd, "alice:" + alice_hash + "\nbob:" + bob_hash + "\n", 0400);
    if (row.other_owner) {
        if (!running_as_root())
            GTEST_SKIP() << "needs root to hand passwd to another user";
        ASSERT_EQ(chown(passwd.c_str(), nobody, nobody), 0);
    }
    const Outcome outcome = run(
        traced(dir, {"-y", "-e", "trace=/^(fchown(32)?|fchmod|fsync|fdatasync|rename|renameat2?)$"},
               trace, row.args));
    ASSERT_EQ(outcome.exit_code, 0) << outcome.err;

    const std::string real_dir = real_path(dir.path);
    std::vector<std::string> calls;
    for (std::string call : row.calls) {
        for (std::size_t at = call.find("DIR"); at != std::string::npos;
             at = call.find("DIR", at + real_dir.size()))
            call.replace(at, 3, real_dir);
        calls.push_back(call);
    }
    EXPECT_EQ(out_of_order(read_file(trace), calls), "");
}

const std::string mode_set = "fchmod" + temp_fd + R"(, 0400\) += 0)";
const std::string owner_set = "fchown(32)?" + temp_fd + R"(, 65534, 65534\) += 0)";
// Only fsync covers the owner and mode; fdatasync may leave them behind.
const std::string temp_fsync = "fsync" + temp_fd + R"(\) += 0)";
const std::string temp_sync = "(fsync|fdatasync)" + temp_fd + R"(\) += 0)";
const std::string renamed = R"(rename(at2?)?\(.*"passwd\.tmp".*"passwd".*\) += 0)";
const std::string dir_sync = "(fsync|fdatasync)" + dir_fd + R"(\) += 0)";

const std::vector<std::string> change = {"-passwd", "alice", "secret", "n"};

const CallOrderCase call_order_cases[] = {
    {.name = "mode_before_the_sync", .args = change, .calls = {mode_set, temp_fsync}},
    {.name = "mode_of_another_users_file_before_the_sync",
     .args = change,
     .calls = {mode_set, temp_fsync},
     .other_owner = true},
    {.name = "owner_before_the_sync",
     .args = change,
     .calls = {owner_set, temp_fsync},
     .other_owner = true},
    {.name = "add_to_new_file_syncs_renames_syncs_directory",
     .args = {"-add", "carol", "pw"},
     .calls = {temp_sync, renamed, dir_sync},
     .file_before = false},
    {.name = "change_syncs_renames_syncs_directory",
     .args = change,
     .calls = {temp_sync, renamed, dir_sync}},
    {.name = "remove_syncs_renames_syncs_directory",
     .args = {"-remove", "bob", "hunter2"},
     .calls = {temp_sync, renamed, dir_sync}},
};

INSTANTIATE_ROWS(CallOrder, call_order_cases);

}  // namespace
