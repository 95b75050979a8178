#include "guarded_room.h"
#include "plain_rule.h"
#include "rows.h"
#include "strip_crlf.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using rows::PrintTo;  // for StripKernel, which is declared outside any namespace

namespace {

using rows::PrintTo;

// Runs the kernel on in, written at out, which may be in.data(), and checks
// the bytes it gives against the plain rule.
void expect_rule(strip_function strip, std::string_view in, char* out)
{
    const std::string expected = plain_rule(in);
    const std::string written(out, strip(in, out));
    ASSERT_EQ(written, expected) << in.size() << " bytes";
}

// Bytes dense in CR, LF, NUL and 0xFF, the same every run.
std::string dense_bytes(size_t size)
{
    std::mt19937 rng(4099);  // NOLINT(cert-msc32-c,cert-msc51-cpp): the same inputs every run
    return cr_heavy_bytes(rng, size);
}

class Kernel : public testing::TestWithParam<StripKernel> {
  protected:
    void SetUp() override
    {
        if (!runs_here(GetParam()))
            GTEST_SKIP() << "this CPU lacks the instructions of " << GetParam().name;
    }
};

// The vector loops change course at each multiple of their width and near
// the end of a block: every length up to a few thousand, with input and
// output at every alignment of a 64-byte line, every length below 300 at all
// of them together. Bytes past the room promised for the output stay as they
// were.
TEST_P(Kernel, AgreesWithThePlainRuleAtEveryLengthAndAlignment)
{
    constexpr size_t longest = 4200;
    constexpr size_t line = 64;
    constexpr char untouched = '#';
    const std::string bytes = dense_bytes(longest + line);
    std::vector<char> out(longest + 2 * line + 1);
    for (size_t size = 0; size <= longest; ++size) {
        for (size_t align = 0; align < line; ++align) {
            if (size >= 300 && align != size % line)
                continue;
            const std::string_view in = std::string_view(bytes).substr(align, size);
            const size_t out_at = (align * 5 + size) % line;
            std::fill(out.begin(), out.end(), untouched);
            ASSERT_NO_FATAL_FAILURE(expect_rule(GetParam().function, in, out.data() + out_at));
            const auto beyond = out.begin() + static_cast<ptrdiff_t>(out_at + size);
            ASSERT_EQ(std::count(beyond, out.end(), untouched), out.end() - beyond)
                << size << " bytes: written past the room";
            // In place: the output at the block itself.
            std::fill(out.begin(), out.end(), untouched);
            char* const block = out.data() + out_at;
            std::copy(in.begin(), in.end(), block);
            ASSERT_NO_FATAL_FAILURE(
                expect_rule(GetParam().function, std::string_view(block, size), block))
                << "in place";
            ASSERT_EQ(std::count(beyond, out.end(), untouched), out.end() - beyond)
                << size << " bytes in place: written past the block";
        }
    }
}

// The input ends right before a guard page, and so does the room for the
// output; the input also starts right after one. Besides random bytes, the
// input is made of pairs, so that one ends every step of a vector loop.
TEST_P(Kernel, ReadsNoByteOutsideTheInputAndWritesNoneOutsideTheRoom)
{
    const size_t room = 3 * static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const GuardedRoom in_room(room);
    const GuardedRoom out_room(room);
    ASSERT_NE(in_room.begin, nullptr);
    ASSERT_NE(out_room.begin, nullptr);
    std::string pairs;
    while (pairs.size() < room)
        pairs += "\r\n";
    for (const std::string& bytes : {dense_bytes(room), pairs}) {
        std::memcpy(in_room.begin, bytes.data(), room);
        for (size_t size = 0; size < room; size += size < 700 ? 1 : 61) {
            const std::string_view at_end(in_room.end - size, size);
            const std::string_view at_start(in_room.begin, size);
            for (const std::string_view in : {at_end, at_start})
                ASSERT_NO_FATAL_FAILURE(expect_rule(GetParam().function, in, out_room.end - size));
            // In place, the block right before a guard page and right after one.
            for (char* const block : {out_room.end - size, out_room.begin}) {
                std::memcpy(block, bytes.data(), size);
                ASSERT_NO_FATAL_FAILURE(
                    expect_rule(GetParam().function, std::string_view(block, size), block))
                    << "in place";
            }
        }
    }
}

// Text with CR LF pairs among lone CRs and LFs, of every length up to a few
// steps of a vector loop: nothing but pairs, dense pairs, and the sparse ones
// of lines that end in CR LF. The input ends right before a guard page, and
// so does the room for the output.
TEST_P(Kernel, AgreesWithThePlainRuleOnLinesAgainstGuardPages)
{
    std::mt19937 random(20261221);  // NOLINT(cert-msc32-c,cert-msc51-cpp): the same every run
    const GuardedRoom in_room(300);
    const GuardedRoom out_room(300);
    ASSERT_NE(in_room.begin, nullptr);
    ASSERT_NE(out_room.begin, nullptr);
    for (size_t size = 0; size <= 300; ++size) {
        for (int round = 0; round < 8; ++round) {
            std::string lines;
            while (lines.size() < size) {
                const unsigned pick = round == 0 ? 0 : random() % (round < 4 ? 4 : 30);
                lines += pick == 0 ? "\r\n" : pick == 1 ? "\r" : pick == 2 ? "\n" : "a";
            }
            lines.resize(size);
            std::memcpy(in_room.end - size, lines.data(), size);
            ASSERT_NO_FATAL_FAILURE(expect_rule(GetParam().function,
                                                std::string_view(in_room.end - size, size),
                                                out_room.end - size))
                << "round " << round;
        }
    }
}

TEST_P(Kernel, AgreesWithThePlainRuleOnRandomInput)
{
    std::mt19937 rng(20240517);  // NOLINT(cert-msc32-c,cert-msc51-cpp): the same inputs every run
    std::uniform_int_distribution<size_t> length(0, 3000);
    std::vector<char> out;
    for (int round = 0; round < 3000; ++round) {
        const std::string input = cr_heavy_bytes(rng, length(rng));
        out.assign(input.size(), '#');
        ASSERT_NO_FATAL_FAILURE(expect_rule(GetParam().function, input, out.data()))
            << "round " << round;
        std::copy(input.begin(), input.end(), out.begin());
        ASSERT_NO_FATAL_FAILURE(
            expect_rule(GetParam().function, std::string_view(out.data(), out.size()), out.data()))
            << "round " << round << ", in place";
    }
}

INSTANTIATE_ROWS(Kernel, strip_kernels());

}  // namespace
