#include "copy_input.h"
#include "plain_rule.h"
#include "process.h"
#include "rows.h"
#include "run_row.h"
#include "scratch.h"
#include "strace_test.h"
#include "write_all.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace std::string_literals;
using namespace std::string_view_literals;
using rows::PrintTo;

std::string usage_text(const std::string& prog)
{
    return "Usage: " + prog + " OUTFILE\n\nCopy stdin to OUTFILE replacing crlf by lf.\n";
}

// eolstrip with the given arguments, run in dir with umask 022.
Command eolstrip(const ScratchDir& dir, const std::vector<std::string>& args)
{
    Command command;
    command.argv = {EOLSTRIP_PATH};
    command.argv.insert(command.argv.end(), args.begin(), args.end());
    command.dir = dir.path;
    command.set_up.emplace_back([] {
        umask(022);
        return 0;
    });
    return command;
}

// The same, with standard input the file at path (in dir unless absolute),
// opened with flags, instead of a pipe.
Command eolstrip_reading(const ScratchDir& dir, const std::vector<std::string>& args,
                         const std::string& path, int flags = O_RDONLY)
{
    Command command = eolstrip(dir, args);
    command.set_up.emplace_back([path, flags] {
        const int fd = open(path.c_str(), flags);
        return fd < 0 || dup2(fd, 0) < 0 || close(fd) != 0 ? -1 : 0;
    });
    return command;
}

class Run : public testing::TestWithParam<RunRow> {};

TEST_P(Run, GivesExactlyTheseStreamsStatusAndFile)
{
    check_run(EOLSTRIP_PATH, GetParam(), "out.txt");
}

const std::string usage = usage_text(EOLSTRIP_PATH);

const RunRow run_cases[] = {
    {.name = "no_argument", .out = usage, .status = 1},
    {.name = "two_arguments", .args = {"out.txt", "more.txt"}, .out = usage, .status = 1},
    {.name = "argv0_printed_unchanged",
     .out = usage_text("./tools/bin/eolstrip.exe"),
     .status = 1,
     .argv0 = "./tools/bin/eolstrip.exe"},
    {.name = "converts_into_a_new_file",
     .args = {"out.txt"},
     .input = "one\r\ntwo\r\r\nthree\rfour\n\r",
     .after = "one\ntwo\r\nthree\rfour\n\r"},
    {.name = "empty_input_gives_an_empty_file", .args = {"out.txt"}, .after = ""},
    {.name = "existing_file_emptied_and_overwritten",
     .args = {"out.txt"},
     .input = "new\r\n",
     .before = "older and longer contents\r\n",
     .before_mode = 0600,
     .after = "new\n",
     .mode = 0600},
    {.name = "ctrl_z_copied_and_the_copy_goes_on",
     .args = {"out.txt"},
     .input = "a\x1a\r\nb\r\n",
     .after = "a\x1a\nb\n"},
    {.name = "nul_and_high_bytes_copied",
     .args = {"out.txt"},
     .input = "\0\r\n\x80\xfe\xff\r"s,
     .after = "\0\n\x80\xfe\xff\r"s},
    {.name = "cannot_open_a_directory",
     .args = {"."},
     .input = "a\r\n",
     .out = "Can't open . for writing\n" + usage,
     .status = 1},
    {.name = "cannot_open_in_a_missing_directory",
     .args = {"missing/out.txt"},
     .input = "a\r\n",
     .out = "Can't open missing/out.txt for writing\n" + usage,
     .status = 1},
    // A short output fails at its one write, after which the input has
    // ended; a long one fails with most of the input still unread. Both are
    // failures, not successes.
    {.name = "short_output_to_a_full_device",
     .args = {"/dev/full"},
     .input = std::string(10, 'x') + "\r\n",
     .err = "/dev/full: No space left on device\n",
     .status = 1},
    {.name = "full_device_in_the_middle_of_the_copy",
     .args = {"/dev/full"},
     .input = std::string(3 * copy_block_size, 'x') + "\r\n",
     .err = "/dev/full: No space left on device\n",
     .status = 1},
};

INSTANTIATE_ROWS(Run, run_cases);

struct UnreadableCase {
    const char* name;
    const char* input;  // opened in the scratch directory as standard input, or closed if null
    int flags;          // with these flags
    bool outfile_exists;
    const char* err;
};

class UnreadableInput : public testing::TestWithParam<UnreadableCase> {};

// An input that no read can take from fails before OUTFILE is opened, which
// would empty it for nothing.
TEST_P(UnreadableInput, IsRefusedBeforeOutfileIsTouched)
{
    const UnreadableCase& row = GetParam();
    const std::string why = why_standard_descriptors_cannot_be_closed();
    if (row.input == nullptr && !why.empty())
        GTEST_SKIP() << why;
    ScratchDir dir;
    write_file(dir.file("in.txt"), "a\r\n");
    if (row.outfile_exists)
        write_file(dir.file("out.txt"), "old contents\n");
    Command command = row.input != nullptr
                          ? eolstrip_reading(dir, {"out.txt"}, row.input, row.flags)
                          : eolstrip(dir, {"out.txt"});
    if (row.input == nullptr)
        command.in_child = [] { return close(0); };
    const Outcome outcome = run(command);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, row.err);
    EXPECT_EQ(outcome.exit_code, 1);
    if (row.outfile_exists)
        EXPECT_EQ(read_file(dir.file("out.txt")), "old contents\n");
    else
        EXPECT_FALSE(file_exists(dir.file("out.txt")));
}

const UnreadableCase unreadable_cases[] = {
    {"directory_keeps_outfile", ".", O_RDONLY | O_DIRECTORY, true, "stdin: Is a directory\n"},
    {"directory_creates_no_outfile", ".", O_RDONLY | O_DIRECTORY, false, "stdin: Is a directory\n"},
    {"write_only_keeps_outfile", "in.txt", O_WRONLY, true, "stdin: Bad file descriptor\n"},
    {"write_only_creates_no_outfile", "in.txt", O_WRONLY, false, "stdin: Bad file descriptor\n"},
    {"path_only_keeps_outfile", "in.txt", O_PATH, true, "stdin: Bad file descriptor\n"},
    {"path_only_creates_no_outfile", "in.txt", O_PATH, false, "stdin: Bad file descriptor\n"},
    {"closed_keeps_outfile", nullptr, 0, true, "stdin: Bad file descriptor\n"},
    {"closed_creates_no_outfile", nullptr, 0, false, "stdin: Bad file descriptor\n"},
};

INSTANTIATE_ROWS(UnreadableInput, unreadable_cases);

// The program under strace, tracing the calls named in trace into log, with
// strace's fault injection inject ("read:error=EIO:when=3"), or none.
Command eolstrip_under_strace(const ScratchDir& dir, const std::string& input_path,
                              const std::string& log, const std::string& trace,
                              const std::string& inject = {})
{
    Command command = eolstrip_reading(dir, {"out.txt"}, input_path);
    std::vector<std::string> options{"-e", "trace=" + trace};
    if (!inject.empty())
        options.insert(options.end(), {"-e", "inject=" + inject});
    under_strace(command, log, options);
    return command;
}

class UnderStrace : public StraceTest {};

// A read that fails after the first block: every byte read until then is in
// OUTFILE, converted, also the part still waiting to be written in whole
// units, and a CR that ended the block, which waited for the next byte, as it
// is, as at the end of the input.
TEST_F(UnderStrace, ReadFailureAfterABlockKeepsWhatWasConverted)
{
    for (const bool block_ends_in_cr : {false, true}) {
        SCOPED_TRACE(block_ends_in_cr ? "block ends in a CR" : "block ends inside a line");
        ScratchDir dir;
        std::string input;
        while (input.size() < 2 * copy_block_size)
            input += "a line of text.\r\n";
        if (block_ends_in_cr)
            input.replace(copy_block_size - 2, 3, "\r\rx");
        write_file(dir.file("in.txt"), input);

        // The calls of the loader come first; the second read of standard
        // input is to fail.
        const Outcome dry =
            run(eolstrip_under_strace(dir, dir.file("in.txt"), dir.file("log"), "read"));
        ASSERT_EQ(dry.exit_code, 0);
        int calls = 0;
        int stdin_reads = 0;
        std::ifstream log(dir.file("log"));
        for (std::string line; std::getline(log, line) && stdin_reads < 2;) {
            calls += line.rfind("read(", 0) == 0 ? 1 : 0;
            stdin_reads += line.rfind("read(0,", 0) == 0 ? 1 : 0;
        }
        ASSERT_EQ(stdin_reads, 2);

        const Outcome outcome =
            run(eolstrip_under_strace(dir, dir.file("in.txt"), dir.file("log"), "read",
                                      "read:error=EIO:when=" + std::to_string(calls)));
        EXPECT_EQ(outcome.out, "");
        EXPECT_EQ(outcome.err, "stdin: Input/output error\n");
        EXPECT_EQ(outcome.exit_code, 1);
        const std::string first_block = plain_rule(input.substr(0, copy_block_size));
        ASSERT_LT(first_block.size(), copy_block_size);
        const std::string output = read_file(dir.file("out.txt"));
        EXPECT_EQ(first_difference(output, first_block), std::string_view::npos)
            << output.size() << " bytes out, " << first_block.size() << " expected";
    }
}

// From a regular file the output goes out in writes of whole blocks, which
// ext4 writes fastest, but for the last, although every block read loses its
// CRs: the reads after it make up for them.
TEST_F(UnderStrace, WritesWholeBlocksFromARegularFile)
{
    ScratchDir dir;
    std::string input;
    while (input.size() < 3 * copy_block_size + 1000)
        input += "a line of text.\r\n";
    write_file(dir.file("in.txt"), input);
    const Outcome outcome =
        run(eolstrip_under_strace(dir, dir.file("in.txt"), dir.file("log"), "write,writev"));
    ASSERT_EQ(outcome.exit_code, 0);
    const std::string output = plain_rule(input);
    EXPECT_EQ(read_file(dir.file("out.txt")), output);
    // Nothing else is written: every write in the log is one of OUTFILE's.
    std::vector<size_t> sizes;
    std::ifstream log(dir.file("log"));
    for (std::string line; std::getline(log, line);) {
        if (line.rfind("write", 0) == 0)  // not the line of the exit
            sizes.push_back(std::stoul(line.substr(line.rfind("= ") + 2)));
    }
    std::vector<size_t> expected(output.size() / copy_block_size, copy_block_size);
    expected.push_back(output.size() % copy_block_size);
    EXPECT_EQ(sizes, expected);
}

// A write that takes nothing, as a device may give when it is full, fails
// the copy: tried again, it could be tried for ever.
TEST_F(UnderStrace, WriteOfNothingIsAFailure)
{
    ScratchDir dir;
    write_file(dir.file("in.txt"), "one\r\ntwo\r\n");
    const Outcome outcome = run(eolstrip_under_strace(dir, dir.file("in.txt"), dir.file("log"),
                                                      "writev", "writev:retval=0:when=1"));
    ASSERT_NE(read_file(dir.file("log")).find("(INJECTED)"), std::string::npos);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "out.txt: No space left on device\n");
    EXPECT_EQ(outcome.exit_code, 1);
}

struct LimitCase {
    const char* name;
    std::string input;
    rlim_t limit;  // bytes
};

class FileSizeLimit : public testing::TestWithParam<LimitCase> {};

// Past the limit the kernel would stop the program with SIGXFSZ, its default
// action, and leave no word of why; a failed write is reported instead. The
// file keeps the output up to the limit.
TEST_P(FileSizeLimit, IsAWriteFailureWithStatus1)
{
    const LimitCase& row = GetParam();
    ScratchDir dir;
    Command command = eolstrip(dir, {"out.txt"});
    command.input = row.input;
    command.in_child = [limit = row.limit] { return limit_file_size(limit); };
    const Outcome outcome = run(command);
    EXPECT_EQ(outcome.signal, 0);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "out.txt: File too large\n");
    EXPECT_EQ(outcome.exit_code, 1);
    EXPECT_EQ(read_file(dir.file("out.txt")), plain_rule(row.input).substr(0, row.limit));
}

const LimitCase limit_cases[] = {
    {"in_the_middle_of_the_copy", std::string(3 * copy_block_size, 'x') + "\r\n", 100000},
    {"on_the_cr_held_to_the_end", std::string(1000, 'x') + "\r\n\r", 1001},
};

INSTANTIATE_ROWS(FileSizeLimit, limit_cases);

// OUTFILE a pipe whose reader has gone (eolstrip /dev/stdout | head -c 10):
// the program ends by SIGPIPE, as a filter in a pipeline does, silently.
TEST(Eolstrip, EndsBySigpipeWhenNoOneReadsOutfile)
{
    ScratchDir dir;
    Command command = eolstrip(dir, {"/dev/stdout"});
    command.input = std::string(3 * copy_block_size, 'x') + "\r\n";
    command.in_child = [] { return pipe_without_reader_as(STDOUT_FILENO); };
    const Outcome outcome = run(command);
    EXPECT_EQ(outcome.signal, SIGPIPE);
    EXPECT_EQ(outcome.err, "");
}

// With standard error closed, OUTFILE would be opened as descriptor 2 and the
// message of a failure that comes later would land in it. Standard input is
// a socket whose peer has gone with bytes unread, so that a read fails after
// the input sent has been copied.
TEST(Eolstrip, ClosedStandardErrorGetsNoMessageIntoOutfile)
{
    if (const std::string why = why_standard_descriptors_cannot_be_closed(); !why.empty())
        GTEST_SKIP() << why;
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    ASSERT_EQ(write(ends[0], "x", 1), 1);  // for the peer, which never reads it
    ASSERT_EQ(write(ends[1], "a\r\n", 3), 3);
    ASSERT_EQ(close(ends[1]), 0);
    ScratchDir dir;
    Command command = eolstrip(dir, {"out.txt"});
    const int input = ends[0];
    command.in_child = [input] { return dup2(input, 0) < 0 || close(2) != 0 ? -1 : 0; };
    const Outcome outcome = run(command);
    ASSERT_EQ(close(input), 0);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.exit_code, 1);
    EXPECT_EQ(read_file(dir.file("out.txt")), "a\n");
}

struct SameFileCase {
    const char* name;
    const char* outfile;
    bool refused = true;
    int flags = O_RDONLY;             // the flags standard input is opened with
    const char* input = "notes.txt";  // standard input, in the scratch dir unless absolute
};

class SameFile : public testing::TestWithParam<SameFileCase> {};

// The refusal goes by the file itself, whatever name leads to it, and only
// for a regular file, which opening would empty. It comes before that of an
// input that cannot be read.
TEST_P(SameFile, InputFileIsNotEmptiedAsOutput)
{
    const SameFileCase& row = GetParam();
    ScratchDir dir;
    const std::string notes = "keep\r\nthis\r\n";
    write_file(dir.file("notes.txt"), notes);
    write_file(dir.file("twin.txt"), notes);
    ASSERT_EQ(symlink("notes.txt", dir.file("soft.txt").c_str()), 0);
    ASSERT_EQ(link(dir.file("notes.txt").c_str(), dir.file("hard.txt").c_str()), 0);
    const std::string input = row.input[0] == '/' ? row.input : dir.file(row.input);

    const Outcome outcome = run(eolstrip_reading(dir, {row.outfile}, input, row.flags));

    EXPECT_EQ(outcome.out, "");
    if (row.refused) {
        EXPECT_EQ(outcome.err, EOLSTRIP_PATH ": "s + row.outfile + ": input file is output file\n");
        EXPECT_EQ(outcome.exit_code, 1);
    } else {
        EXPECT_EQ(outcome.err, "");
        EXPECT_EQ(outcome.exit_code, 0);
    }
    EXPECT_EQ(read_file(dir.file("notes.txt")), notes);
    const bool twin_is_output = std::string_view(row.outfile) == "twin.txt";
    EXPECT_EQ(read_file(dir.file("twin.txt")), twin_is_output ? plain_rule(notes) : notes);
}

const SameFileCase same_file_cases[] = {
    {"same_name", "notes.txt"},
    {"symlink_to_the_input", "soft.txt"},
    {"hard_link_to_the_input", "hard.txt"},
    {"dev_stdin", "/dev/stdin"},
    {"another_file_with_the_same_bytes_is_written", "twin.txt", false},
    {.name = "null_device_as_both_is_no_regular_file",
     .outfile = "/dev/null",
     .refused = false,
     .input = "/dev/null"},
    {.name = "open_for_appending_only", .outfile = "notes.txt", .flags = O_WRONLY | O_APPEND},
};

INSTANTIATE_ROWS(SameFile, same_file_cases);

struct OwnPipeCase {
    const char* name;
    bool fifo;            // standard input the FIFO in.fifo, held open for writing too, else a pipe
    const char* outfile;  // in the scratch dir unless absolute
};

class OwnPipe : public testing::TestWithParam<OwnPipeCase> {};

// Written into the pipe it reads, the program would read its own output back
// for ever: it holds the pipe open for writing itself, so the input never
// ends. The alarm ends such a run.
TEST_P(OwnPipe, IsRefusedAsOutfile)
{
    const OwnPipeCase& row = GetParam();
    ScratchDir dir;
    ASSERT_EQ(mkfifo(dir.file("in.fifo").c_str(), 0600), 0);
    ASSERT_EQ(symlink("in.fifo", dir.file("soft.fifo").c_str()), 0);
    Command command = eolstrip(dir, {row.outfile});
    if (!row.fifo)
        command.input = "a\r\n";
    const bool fifo = row.fifo;
    command.in_child = [fifo] {
        alarm(10);
        if (!fifo)
            return 0;
        const int fd = open("in.fifo", O_RDWR);
        if (fd < 0 || write(fd, "a\r\n", 3) != 3)
            return -1;
        return dup2(fd, 0) < 0 || close(fd) != 0 ? -1 : 0;
    };
    const Outcome outcome = run(command);
    EXPECT_EQ(outcome.signal, 0);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, EOLSTRIP_PATH ": "s + row.outfile + ": input file is output file\n");
    EXPECT_EQ(outcome.exit_code, 1);
}

const OwnPipeCase own_pipe_cases[] = {
    {"pipe_as_dev_stdin", false, "/dev/stdin"},
    {"pipe_as_its_descriptor", false, "/proc/self/fd/0"},
    {"fifo_by_its_name", true, "in.fifo"},
    {"fifo_by_a_symlink", true, "soft.fifo"},
    {"fifo_as_dev_stdin", true, "/dev/stdin"},
};

INSTANTIATE_ROWS(OwnPipe, own_pipe_cases);

struct ClosedStreamCase {
    const char* name;
    int closed;  // the standard descriptor closed at the start
    int status = 1;
    const char* outfile;  // in the scratch dir unless absolute
    // The braces keep the compilers from warning of every row that leaves it out.
    std::string out{};  // NOLINT(readability-redundant-member-init): standard output, if open
    const char* written = nullptr;  // what outfile.txt holds after the run, if it is OUTFILE
};

class ClosedStream : public testing::TestWithParam<ClosedStreamCase> {};

// A name that leads only to a standard stream that was closed cannot be
// opened: the input must not go to the stand-in put in its place, where it
// is lost while the run reports success.
TEST_P(ClosedStream, AsOutfileCannotBeOpened)
{
    if (const std::string why = why_standard_descriptors_cannot_be_closed(); !why.empty())
        GTEST_SKIP() << why;
    const ClosedStreamCase& row = GetParam();
    ScratchDir dir;
    ASSERT_EQ(symlink("/dev/stdout", dir.file("stdout.link").c_str()), 0);
    Command command = eolstrip(dir, {row.outfile});
    command.input = "a\r\n";
    const int closed = row.closed;
    command.in_child = [closed] { return close(closed); };
    const Outcome outcome = run(command);
    EXPECT_EQ(outcome.out, row.out);
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.exit_code, row.status);
    if (row.written != nullptr)
        EXPECT_EQ(read_file(dir.file("outfile.txt")), row.written);
    else
        EXPECT_FALSE(file_exists(dir.file("outfile.txt")));
}

const ClosedStreamCase closed_stream_cases[] = {
    {.name = "dev_stdout", .closed = 1, .outfile = "/dev/stdout"},
    {.name = "its_descriptor", .closed = 1, .outfile = "/proc/self/fd/1"},
    {.name = "symlink_to_dev_stdout", .closed = 1, .outfile = "stdout.link"},
    {.name = "dev_stderr",
     .closed = 2,
     .outfile = "/dev/stderr",
     .out = "Can't open /dev/stderr for writing\n" + usage},
    {.name = "null_device_named_itself", .closed = 1, .status = 0, .outfile = "/dev/null"},
    {.name = "new_file_while_stdout_is_closed",
     .closed = 1,
     .status = 0,
     .outfile = "outfile.txt",
     .written = "a\n"},
};

INSTANTIATE_ROWS(ClosedStream, closed_stream_cases);

// Inputs of several blocks: random ones, and ones that put a CR on the last
// byte of a block, where a regular file on standard input ends each read.
std::vector<std::string> long_inputs()
{
    std::mt19937 rng(7321);  // NOLINT(cert-msc32-c,cert-msc51-cpp): the same inputs every run
    const std::string filler(copy_block_size - 1, 'x');
    return {
        cr_heavy_bytes(rng, 2 * copy_block_size + 777),
        cr_heavy_bytes(rng, 3 * copy_block_size),
        filler + "\r\n" + filler + "\r",
        filler + "\r\r\n" + filler,
        filler + "\rx",
        filler + "x" + filler + "\r",
    };
}

struct RouteCase {
    const char* name;
    bool from_file;  // standard input a regular file, else a pipe
};

class LongInput : public testing::TestWithParam<RouteCase> {};

TEST_P(LongInput, AgreesWithThePlainRule)
{
    ScratchDir dir;
    for (const std::string& input : long_inputs()) {
        Command command = eolstrip(dir, {"out.txt"});
        if (GetParam().from_file) {
            write_file(dir.file("in.txt"), input);
            command = eolstrip_reading(dir, {"out.txt"}, dir.file("in.txt"));
        } else {
            command.input = input;
        }
        const Outcome outcome = run(command);
        ASSERT_EQ(outcome.err, "");
        ASSERT_EQ(outcome.exit_code, 0);
        ASSERT_EQ(first_difference(read_file(dir.file("out.txt")), plain_rule(input)),
                  std::string_view::npos)
            << "input of " << input.size() << " bytes";
    }
}

const RouteCase route_cases[] = {{"through_a_pipe", false}, {"from_a_regular_file", true}};

INSTANTIATE_ROWS(LongInput, route_cases);

struct LiveCase {
    const char* name;
    bool input_fifo;  // standard input a FIFO, else a pipe
    const char* outfile;
};

class LivePipeline : public testing::TestWithParam<LiveCase> {};

// Everything that has come out of OUTFILE so far, read from fd, or from the
// file at path when fd is -1, appended to seen until it is as long as
// expected; gives up after a few seconds, where a copy that holds output
// back would wait for ever.
void wait_for_output(int fd, const std::string& path, std::string& seen,
                     const std::string& expected)
{
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + std::chrono::seconds(5);
    while (seen.size() < expected.size() && clock::now() < deadline) {
        if (fd < 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            seen = read_file(path);
            continue;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now());
        pollfd ready{fd, POLLIN, 0};
        if (poll(&ready, 1, static_cast<int>(left.count()) + 1) <= 0)
            continue;
        char bytes[4096];
        const ssize_t n = read(fd, bytes, sizeof bytes);
        ASSERT_GE(n, 0);
        if (n == 0)
            break;
        seen.append(bytes, static_cast<size_t>(n));
    }
}

// A filter in a live pipeline: each line is written only after the one before
// it has come out of OUTFILE, so a copy that waits for more input before it
// writes what it has fails here by the timeout. A CR at the end of what was
// written may wait for the byte after it; nothing else may.
TEST_P(LivePipeline, PassesOnEachLineBeforeTheNextComes)
{
    const LiveCase& row = GetParam();
    ScratchDir dir;
    const std::string in_fifo = dir.file("in.fifo");
    const std::string outfile = row.outfile[0] == '/' ? row.outfile : dir.file(row.outfile);
    ASSERT_EQ(mkfifo(in_fifo.c_str(), 0600), 0);
    int out_fd = -1;
    if (std::string_view(row.outfile) == "out.fifo") {
        ASSERT_EQ(mkfifo(outfile.c_str(), 0600), 0);
        out_fd = open(outfile.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(out_fd, 0);
    }
    const Command command =
        row.input_fifo ? eolstrip_reading(dir, {outfile}, in_fifo) : eolstrip(dir, {outfile});
    ASSERT_NE(std::signal(SIGPIPE, SIG_IGN), SIG_ERR);
    Child child = start(command, true);
    int in_fd = child.in_fd;
    if (row.input_fifo) {
        in_fd = open(in_fifo.c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(in_fd, 0);
    }
    if (std::string_view(row.outfile) == "/dev/stdout")
        out_fd = child.out_fd;

    const std::vector<std::string> pieces = {
        "first\r\n", "second line\r\n", "a lone \r in it\r\n", "half a line\r", "\n", "last\r\n"};
    std::string written;
    std::string seen;
    for (const std::string& piece : pieces) {
        ASSERT_TRUE(write_all(in_fd, piece)) << "the program stopped reading";
        written += piece;
        std::string expected = plain_rule(written);
        if (expected.back() == '\r')
            expected.pop_back();
        ASSERT_NO_FATAL_FAILURE(wait_for_output(out_fd, outfile, seen, expected));
        ASSERT_EQ(seen, expected) << "not out of OUTFILE within 5 s after " << written.size()
                                  << " bytes of input";
    }
    if (row.input_fifo) {
        ASSERT_EQ(close(in_fd), 0);
    }
    close_input(child);
    const Outcome outcome = finish(child);
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.exit_code, 0);
    if (out_fd >= 0 && out_fd != child.out_fd)
        (void)close(out_fd);
}

const LiveCase live_cases[] = {
    {"pipe_into_stdout_pipe", false, "/dev/stdout"},
    {"pipe_into_fifo", false, "out.fifo"},
    {"pipe_into_regular_file", false, "out.txt"},
    {"fifo_into_stdout_pipe", true, "/dev/stdout"},
    {"fifo_into_fifo", true, "out.fifo"},
    {"fifo_into_regular_file", true, "out.txt"},
};

INSTANTIATE_ROWS(LivePipeline, live_cases);

// The peak resident memory of a running process, in KiB.
long peak_kib(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    }
    return -1;
}

// 256 MiB through a pipe: the memory the program holds must not grow with its
// input. The peak is read while the program still waits for more input;
// every write that the pipe has taken shows that it read up to there.
TEST(Eolstrip, LargeInputThroughAPipeInConstantMemory)
{
    constexpr int chunks = 256;
    std::mt19937 rng(99);  // NOLINT(cert-msc32-c,cert-msc51-cpp): the same input every run
    std::uniform_int_distribution<int> width(0, 100);
    std::string chunk;
    while (chunk.size() < (1u << 20))
        chunk += std::string(static_cast<size_t>(width(rng)), 'w') + "\r\n";
    const std::string expected = plain_rule(chunk);

    ScratchDir dir;
    ASSERT_NE(std::signal(SIGPIPE, SIG_IGN), SIG_ERR);
    Command command = eolstrip(dir, {"out.txt"});
#ifdef ACCTKIT_SANITIZED
    // The sanitizer's own stacks for finding a use after return (on by default with Debian 13's
    // GCC, not with Debian 12's) grow with the calls made until every slot has been used: the
    // runtime's memory, not the program's.
    const char* asan = std::getenv("ASAN_OPTIONS");
    command.argv.insert(command.argv.begin(),
                        {"env", "ASAN_OPTIONS=" + std::string(asan != nullptr ? asan : "") +
                                    ":detect_stack_use_after_return=0"});
    command.program = "/usr/bin/env";
#endif
    Child child = start(command, true);
    long early = 0;
    for (int i = 0; i < chunks; ++i) {
        ASSERT_TRUE(write_all(child.in_fd, chunk)) << "the program stopped reading";
        if (i == 15)
            early = peak_kib(child.pid);
    }
    const long late = peak_kib(child.pid);
    close_input(child);
    const Outcome outcome = finish(child);

    ASSERT_EQ(outcome.err, "");
    ASSERT_EQ(outcome.exit_code, 0);
    EXPECT_GT(early, 0);
    EXPECT_LT(late - early, 1024) << "peak " << early << " KiB after 16 MiB, " << late
                                  << " KiB after 256 MiB";
#ifndef ACCTKIT_SANITIZED
    // An emulator's own memory counts with the program's: there the growth alone is held.
    if (user_emulator().empty()) {
        EXPECT_LT(late, 8192);
    }
#endif
    std::ifstream out(dir.file("out.txt"), std::ios::binary);
    std::string piece(expected.size(), '\0');
    for (int i = 0; i < chunks; ++i) {
        ASSERT_TRUE(out.read(piece.data(), static_cast<std::streamsize>(piece.size())));
        ASSERT_EQ(first_difference(piece, expected), std::string_view::npos) << "chunk " << i;
    }
    EXPECT_EQ(out.get(), std::char_traits<char>::eof());
}

// Input past 4 GiB, zero but for CR LF pairs at its start, across the 2 GiB
// and 4 GiB marks and at its end: OUTFILE on disk is the input less those
// CRs, from a regular file and through a pipe.
class Huge : public testing::TestWithParam<RouteCase> {};

TEST_P(Huge, InputPast4GiBIsConverted)
{
    constexpr unsigned long long size = (4ULL << 30) + (1U << 20);
    constexpr unsigned long long pairs[] = {0, (2ULL << 30) - 1, (4ULL << 30) - 1, size - 2};
    ScratchDir dir;
    if (const std::string skip = large_file_skip(dir.path, size); !skip.empty())
        GTEST_SKIP() << skip;
    std::vector<std::pair<unsigned long long, std::string>> in;
    std::vector<std::pair<unsigned long long, std::string>> out;
    for (const unsigned long long at : pairs) {
        in.emplace_back(at, "\r\n");
        out.emplace_back(at - out.size(), "\n");
    }
    write_sparse_file(dir.file("expected"), size - std::size(pairs), out);

    Outcome outcome;
    if (!GetParam().from_file) {
        ASSERT_NE(std::signal(SIGPIPE, SIG_IGN), SIG_ERR);
        Child child = start(eolstrip(dir, {"out"}), true);
        std::string piece(1U << 20, '\0');
        for (unsigned long long at = 0; at < size; at += piece.size()) {
            std::fill(piece.begin(), piece.end(), '\0');
            for (const auto& [offset, bytes] : in) {
                for (size_t i = 0; i < bytes.size(); ++i) {
                    if (offset + i >= at && offset + i < at + piece.size())
                        piece[offset + i - at] = bytes[i];
                }
            }
            ASSERT_TRUE(write_all(child.in_fd, piece)) << "the program stopped reading";
        }
        close_input(child);
        outcome = finish(child);
    } else {
        write_sparse_file(dir.file("in"), size, in);
        outcome = run(eolstrip_reading(dir, {"out"}, dir.file("in")));
    }
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.exit_code, 0);
    EXPECT_EQ(cmp_files(dir.file("expected"), dir.file("out")), "");
}

INSTANTIATE_ROWS(Huge, route_cases);

}  // namespace
