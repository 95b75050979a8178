#include "copy_input.h"
#include "kernels_run_here.h"
#include "memory_file.h"
#include "paced_feed.h"
#include "plain_rule.h"
#include "rows.h"
#include "signal_storm.h"

#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using namespace std::string_view_literals;
using rows::PrintTo;

void expect_stripped(std::string_view input, const std::string& output)
{
    const std::string expected = plain_rule(input);
    EXPECT_TRUE(output == expected)
        << output.size() << " bytes out, " << expected.size() << " expected, first difference at "
        << first_difference(output, expected);
}

// Copies input through copy_stripping_crlf and the kernel from one memory
// file to another, so that every read but the last gives a whole block; the
// output goes out in whole units or, as from a pipe, after each read.
std::string copy_through_files(std::string_view input, strip_function strip, bool whole_units)
{
    const int in_fd = memory_file(input);
    const int out_fd = memory_file("");
    EXPECT_TRUE(copy_stripping_crlf(in_fd, out_fd, "out", strip, whole_units));
    std::string output = contents_of(out_fd);
    (void)close(in_fd);
    (void)close(out_fd);
    return output;
}

// Copies input through copy_stripping_crlf with each read giving at most the
// next of sizes in turn (none above 64 KiB): the input comes from a pipe fed
// piece by piece.
std::string copy_in_reads(std::string_view input, const std::vector<size_t>& sizes,
                          bool whole_units,
                          strip_function strip = fastest(strip_kernels()).function)
{
    PacedFeed feed = paced_feed(input, sizes);
    const int out_fd = memory_file("");
    EXPECT_TRUE(copy_stripping_crlf(feed.read_end, out_fd, "out", strip, whole_units));
    feed.feeder.join();
    (void)close(feed.read_end);
    std::string output = contents_of(out_fd);
    (void)close(out_fd);
    return output;
}

// Text lines of shortest to longest bytes, two in three ending in CR LF, up
// to size bytes; one in fifty starts with three lone CRs.
std::string lines(std::mt19937& rng, size_t size, size_t shortest, size_t longest)
{
    std::uniform_int_distribution<size_t> length(shortest, longest);
    std::string text;
    for (size_t i = 0; text.size() < size; ++i) {
        if (i % 50 == 7)
            text += "\r\r\r";
        text.append(length(rng), static_cast<char>('a' + i % 26));
        text += i % 3 == 0 ? "\n" : "\r\n";
    }
    text.resize(size);
    return text;
}

struct LinesCase {
    const char* name;
    size_t shortest;
    size_t longest;
    size_t turn;  // blocks of short lines and then of these by turns, or 0
};

class CopyStrippingCrlf : public testing::TestWithParam<LinesCase> {};

// A CR that ends one read is decided by the next, also where the output
// waiting for it moves to the front of the buffer. Each multiple of the
// block size in the input, where reads of whole blocks end, holds one of:
// CR before LF, before another byte, before CR LF, two CRs before LF, a CR
// after a byte before a CR. Short lines are converted where they lie, long
// ones go out as the stretches between their CR LF pairs; through every
// kernel the CPU runs, with the output in whole units and after each read.
TEST_P(CopyStrippingCrlf, CrAtTheEndOfABlock)
{
    const LinesCase& row = GetParam();
    constexpr size_t block = copy_block_size;
    std::mt19937 rng(11);  // NOLINT(cert-msc32-c,cert-msc51-cpp): the same input every run
    std::string input;
    for (size_t i = 0; input.size() < 12 * block; ++i) {
        const bool long_lines = row.turn == 0 || i / row.turn % 2 == 1;
        input +=
            long_lines ? lines(rng, block, row.shortest, row.longest) : lines(rng, block, 5, 80);
    }
    const std::string_view joins[] = {"\r|\n", "\r|x", "\r|\r\n", "\r\r|\n", "x\r|\r"};
    for (size_t end = 1; end < 12; ++end) {
        const std::string_view join = joins[end % std::size(joins)];
        const size_t cut = join.find('|');
        input.replace(end * block - cut, cut, join.substr(0, cut));
        input.replace(end * block, join.size() - cut - 1, join.substr(cut + 1));
    }
    const std::string ending_in_cr = input + '\r';  // the last read gives only this CR
    std::string ending_in_lf = input.substr(0, 11 * block + 1);
    ending_in_lf.back() = '\n';  // a last block of one LF after a CR
    for (const StripKernel& kernel : kernels_run_here(strip_kernels())) {
        for (const bool whole_units : {true, false}) {
            SCOPED_TRACE(std::string(kernel.name) +
                         (whole_units ? ", whole units" : ", each read"));
            expect_stripped(ending_in_cr,
                            copy_through_files(ending_in_cr, kernel.function, whole_units));
            expect_stripped(ending_in_lf,
                            copy_through_files(ending_in_lf, kernel.function, whole_units));
        }
    }
}

const LinesCase lines_cases[] = {
    {"short_lines", 5, 80, 0},
    {"long_lines", 2000, 70000, 0},
    {"long_and_short_by_turns", 2000, 70000, 2},
    {"lines_about_the_bound", 2400, 3800, 0},
};

INSTANTIATE_ROWS(CopyStrippingCrlf, lines_cases);

TEST(CopyStrippingCrlfBytes, DenseInCrAndLf)
{
    std::mt19937 rng(7);  // NOLINT(cert-msc32-c,cert-msc51-cpp): the same input every run
    const std::string input = cr_heavy_bytes(rng, 6 * copy_block_size + 4321);
    expect_stripped(input, copy_through_files(input, fastest(strip_kernels()).function, true));
}

struct ByteCase {
    const char* name;
    std::string_view input;
    std::string_view expected;
};

class Bytes : public testing::TestWithParam<ByteCase> {};

// A CR at the end of one read is decided by the first byte of the next one;
// through every kernel the CPU runs, the input whole, cut at each place, and
// a byte a read.
TEST_P(Bytes, SameResultWhereverTheReadsEnd)
{
    const ByteCase& row = GetParam();
    const size_t size = row.input.size();
    for (const StripKernel& kernel : kernels_run_here(strip_kernels())) {
        for (const bool whole_units : {true, false}) {
            SCOPED_TRACE(std::string(kernel.name) +
                         (whole_units ? ", whole units" : ", each read"));
            for (size_t cut = 1; cut <= size; ++cut) {
                EXPECT_EQ(copy_in_reads(row.input, {cut, size}, whole_units, kernel.function),
                          row.expected)
                    << "cut at " << cut;
            }
            EXPECT_EQ(copy_in_reads(row.input, {1}, whole_units, kernel.function), row.expected);
            EXPECT_EQ(copy_through_files(row.input, kernel.function, whole_units), row.expected);
        }
    }
}

const ByteCase byte_cases[] = {
    {"crlf_becomes_lf", "one\r\ntwo\r\n", "one\ntwo\n"},
    {"cr_cr_lf_keeps_the_first_cr", "a\r\r\nb", "a\r\nb"},
    {"run_of_crs_before_lf", "\r\r\r\n", "\r\r\n"},
    {"lone_cr_stays", "a\rb", "a\rb"},
    {"lone_lf_stays", "a\nb", "a\nb"},
    {"lf_cr_stays", "\n\r\n\r", "\n\n\r"},
    {"cr_at_the_end_stays", "line\r", "line\r"},
    {"crs_at_the_end_stay", "line\r\r", "line\r\r"},
    {"only_a_cr", "\r", "\r"},
    {"nul_and_high_bytes", "\0\r\n\x80\xff\r\0"sv, "\0\n\x80\xff\r\0"sv},
    {"ctrl_z_copied", "a\x1a\r\nb\x1a", "a\x1a\nb\x1a"},
    {"empty", "", ""},
    {"every_byte_a_pair",
     "\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n"
     "\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n",
     "\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n"},
};

INSTANTIATE_ROWS(Bytes, byte_cases);

struct ReadsCase {
    const char* name;
    std::string input;
    std::vector<size_t> sizes;
};

class ShortReads : public testing::TestWithParam<ReadsCase> {};

// Reads from a pipe or a terminal come in any size, and so may those of a
// file; each read's output joins what waits, a CR read apart from its LF
// included.
TEST_P(ShortReads, AgreeWithThePlainRule)
{
    const ReadsCase& row = GetParam();
    for (const bool whole_units : {true, false}) {
        SCOPED_TRACE(whole_units ? "whole units" : "each read");
        expect_stripped(row.input, copy_in_reads(row.input, row.sizes, whole_units));
    }
}

std::mt19937 reads_rng(5);  // NOLINT(cert-msc32-c,cert-msc51-cpp,cert-err58-cpp)

std::string long_and_short_lines()
{
    std::string input;
    for (int i = 0; i < 4; ++i)
        input += lines(reads_rng, copy_block_size, 5, 80) +
                 lines(reads_rng, copy_block_size, 2000, 70000);
    return input;
}

std::vector<size_t> random_sizes(size_t count, size_t most)
{
    std::uniform_int_distribution<size_t> size(1, most);
    std::vector<size_t> sizes(count);
    for (size_t& s : sizes)
        s = size(reads_rng);
    return sizes;
}

std::string repeated(std::string_view text, size_t times)
{
    std::string out;
    for (size_t i = 0; i < times; ++i)
        out += text;
    return out;
}

// Reads of one byte, count of them, and then of 64 KiB, blocks of them.
std::vector<size_t> bytes_then(size_t count, size_t blocks)
{
    std::vector<size_t> sizes(count, 1);
    sizes.resize(count + blocks, 65536);
    return sizes;
}

const ReadsCase reads_cases[] = {
    {"random_sizes_over_long_and_short_lines", long_and_short_lines(), random_sizes(97, 65536)},
    {"cr_and_lf_read_apart", repeated("\r\nab\r", 2500) + "\n" + std::string(300000, 'z'),
     bytes_then(12501, 5)},
    {"reads_of_a_line_each", repeated("a line of text\r\n", 5000), {16}},
};

INSTANTIATE_ROWS(ShortReads, reads_cases);

// A signal whose handler was installed without SA_RESTART interrupts a read
// that waits for input; the copy reads again rather than fail.
TEST(CopyStrippingCrlfSignals, ReadsAgainAfterAnInterruptedRead)
{
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, ends), 0);
    const std::string input = "one\r\ntwo\r\nthree\r";
    std::thread feeder = spared_from_storm([&input, end = ends[1]] {
        for (size_t at = 0; at < input.size(); at += 5) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            const std::string_view piece = std::string_view(input).substr(at, 5);
            (void)send(end, piece.data(), piece.size(), MSG_NOSIGNAL);
        }
        (void)close(end);
    });
    const int out_fd = memory_file("");
    bool copied = false;
    {
        const SignalStorm storm;
        copied =
            copy_stripping_crlf(ends[0], out_fd, "out", fastest(strip_kernels()).function, false);
    }
    feeder.join();
    EXPECT_TRUE(copied);
    EXPECT_EQ(contents_of(out_fd), plain_rule(input));
    (void)close(ends[0]);
    (void)close(out_fd);
}

}  // namespace
