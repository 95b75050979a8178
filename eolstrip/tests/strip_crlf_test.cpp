#include "plain_rule.h"
#include "strip_crlf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

// Feeds input to strip_crlf in blocks of the given sizes, the rest as one
// last block, then ends it. Each block gets an output buffer of exactly the
// promised size, so that the address sanitizer catches a write beyond it.
std::string strip_in_blocks(std::string_view input, const std::vector<size_t>& sizes)
{
    std::string out;
    bool held_cr = false;
    size_t at = 0;
    auto feed = [&](size_t size) {
        const auto buffer = std::make_unique<char[]>(size + 1);
        const size_t written = strip_crlf(input.substr(at, size), buffer.get(), held_cr);
        out.append(buffer.get(), written);
        at += size;
    };
    for (size_t size : sizes)
        feed(std::min(size, input.size() - at));
    feed(input.size() - at);
    char last = 0;
    out.append(&last, flush_held_cr(&last, held_cr));
    EXPECT_FALSE(held_cr);
    return out;
}

struct ByteCase {
    const char* name;
    std::string_view input;
    std::string_view expected;
};

void PrintTo(const ByteCase& row, std::ostream* os)
{
    *os << row.name;
}

class StripCrlf : public testing::TestWithParam<ByteCase> {};

TEST_P(StripCrlf, WholeInputInOneBlock)
{
    EXPECT_EQ(strip_in_blocks(GetParam().input, {}), GetParam().expected);
}

// A CR at the end of one block is decided by the first byte of the next one,
// also when an empty block comes between them.
TEST_P(StripCrlf, SameResultWhereverTheBlocksEnd)
{
    const std::string_view input = GetParam().input;
    for (size_t cut = 0; cut <= input.size(); ++cut) {
        EXPECT_EQ(strip_in_blocks(input, {cut}), GetParam().expected) << "cut at " << cut;
        EXPECT_EQ(strip_in_blocks(input, {cut, 0}), GetParam().expected) << "cut at " << cut;
    }
    EXPECT_EQ(strip_in_blocks(input, std::vector<size_t>(input.size(), 1)), GetParam().expected);
}

using namespace std::string_view_literals;

const ByteCase byte_cases[] = {
    {"crlf_becomes_lf", "one\r\ntwo\r\n", "one\ntwo\n"},
    {"cr_cr_lf_keeps_the_first_cr", "a\r\r\nb", "a\r\nb"},
    {"run_of_crs_before_lf", "\r\r\r\n", "\r\r\n"},
    {"lone_cr_stays", "a\rb", "a\rb"},
    {"lone_lf_stays", "a\nb", "a\nb"},
    {"lf_cr_stays", "\n\r\n\r", "\n\n\r"},
    {"cr_at_the_end_stays", "line\r", "line\r"},
    {"only_a_cr", "\r", "\r"},
    {"nul_and_high_bytes", "\0\r\n\x80\xff\r\0"sv, "\0\n\x80\xff\r\0"sv},
    {"ctrl_z_copied", "a\x1a\r\nb\x1a", "a\x1a\nb\x1a"},
    {"empty", "", ""},
};

INSTANTIATE_TEST_SUITE_P(Bytes, StripCrlf, testing::ValuesIn(byte_cases),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(StripCrlfRandom, AgreesWithThePlainRuleOnRandomInputAndBlocks)
{
    std::mt19937 rng(20240517);  // NOLINT(cert-msc32-c,cert-msc51-cpp): the same inputs every run
    std::uniform_int_distribution<size_t> length(0, 300);
    std::uniform_int_distribution<size_t> block(0, 9);
    for (int round = 0; round < 3000; ++round) {
        const std::string input = cr_heavy_bytes(rng, length(rng));
        std::vector<size_t> sizes(block(rng) * 4);
        for (size_t& size : sizes)
            size = block(rng);
        ASSERT_EQ(strip_in_blocks(input, sizes), plain_rule(input)) << "round " << round;
    }
}

}  // namespace
