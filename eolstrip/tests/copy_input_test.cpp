#include "copy_input.h"
#include "plain_rule.h"

#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <string_view>

namespace {

// Copies input through copy_stripping_crlf from one memory file to another,
// so that every read but the last gives a whole block.
std::string copy_through_files(const std::string& input)
{
    const int in_fd = memfd_create("in", 0);
    const int out_fd = memfd_create("out", 0);
    EXPECT_GE(in_fd, 0);
    EXPECT_GE(out_fd, 0);
    EXPECT_EQ(pwrite(in_fd, input.data(), input.size(), 0), static_cast<ssize_t>(input.size()));
    EXPECT_TRUE(copy_stripping_crlf(in_fd, out_fd, "out"));
    std::string output(input.size() + 1, '\0');
    const ssize_t got = pread(out_fd, output.data(), output.size(), 0);
    EXPECT_GE(got, 0);
    output.resize(static_cast<size_t>(std::max<ssize_t>(got, 0)));
    (void)close(in_fd);
    (void)close(out_fd);
    return output;
}

// Where two outputs part, for a failure message: a diff of megabytes is
// beyond what the test framework can print.
size_t first_difference(std::string_view a, std::string_view b)
{
    return static_cast<size_t>(std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first -
                               a.begin());
}

void expect_stripped(const std::string& input)
{
    const std::string output = copy_through_files(input);
    const std::string expected = plain_rule(input);
    EXPECT_TRUE(output == expected)
        << output.size() << " bytes out, " << expected.size() << " expected, first difference at "
        << first_difference(output, expected);
}

// A CR that ends one block is decided by the next, while the output of both
// shares one buffer: at the block ends, CR before LF, before another byte,
// before CR LF, two CRs before LF, a block of a lone LF after a CR, and a CR
// that ends the input. Enough blocks go through that the waiting output moves
// to the front of its buffer several times.
TEST(CopyStrippingCrlf, CrAtTheEndOfABlock)
{
    constexpr size_t block = copy_block_size;
    std::string input;
    for (size_t i = 0; input.size() < 9 * block; ++i)
        input += "line " + std::to_string(i) + (i % 3 == 0 ? "\n" : "\r\n");
    input.resize(9 * block);
    const std::string_view joins[] = {"\r|\n", "\r|x", "\r|\r\n", "\r\r|\n", "x\r|\r"};
    for (size_t i = 0; i < std::size(joins); ++i) {
        const std::string_view join = joins[i];
        const size_t cut = join.find('|');
        const size_t at = (i + 1) * block - cut;
        input.replace(at, cut, join.substr(0, cut));
        input.replace((i + 1) * block, join.size() - cut - 1, join.substr(cut + 1));
    }
    input[7 * block - 1] = '\r';
    input[7 * block] = '\n';
    input += '\r';  // the last read holds only this CR and nothing follows
    expect_stripped(input);
    input.resize(8 * block + 1);
    input[8 * block - 1] = '\r';
    input.back() = '\n';  // a last block of one LF after a CR
    expect_stripped(input);
}

TEST(CopyStrippingCrlf, BytesDenseInCrAndLf)
{
    std::mt19937 rng(7);  // NOLINT(cert-msc32-c,cert-msc51-cpp): the same input every run
    const std::string input = cr_heavy_bytes(rng, 6 * copy_block_size + 4321);
    expect_stripped(input);
}

}  // namespace
