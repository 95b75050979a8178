#include "plain_rule.h"
#include "rows.h"
#include "strip_crlf.h"

#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using rows::PrintTo;  // for StripKernel, which is declared outside any namespace

namespace {

using namespace std::string_view_literals;
using rows::PrintTo;

// Feeds input to the kernel in blocks of the given sizes, the rest as one
// last block, then ends it. Each block gets an output buffer of exactly the
// promised size, so that the address sanitizer catches a write beyond it.
std::string strip_in_blocks(strip_kernel strip, std::string_view input,
                            const std::vector<size_t>& sizes)
{
    std::string out;
    bool held_cr = false;
    size_t at = 0;
    auto feed = [&](size_t size) {
        std::vector<char> buffer(size + 1);
        const size_t written = strip(input.substr(at, size), buffer.data(), held_cr);
        out.append(buffer.data(), written);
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

// Runs the kernel on one block at out, with held_cr as given before it, and
// checks the bytes it gives and the CR it holds against the plain rule.
// The block may lie where the output goes, converted in place.
void expect_rule(strip_kernel strip, std::string_view in, char* out, bool held_before)
{
    const std::string whole = (held_before ? "\r" : "") + std::string(in);
    bool held_cr = held_before;
    const std::string written(out, strip(in, out, held_cr));
    const bool ends_in_cr = !whole.empty() && whole.back() == '\r';
    ASSERT_EQ(held_cr, ends_in_cr) << in.size() << " bytes, CR held before: " << held_before;
    ASSERT_EQ(written + (held_cr ? "\r" : ""), plain_rule(whole))
        << in.size() << " bytes, CR held before: " << held_before;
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
        if (!GetParam().runs_here())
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
            for (const bool held : {false, true}) {
                std::fill(out.begin(), out.end(), untouched);
                ASSERT_NO_FATAL_FAILURE(
                    expect_rule(GetParam().convert, in, out.data() + out_at, held));
                const auto beyond = out.begin() + static_cast<ptrdiff_t>(out_at + size + 1);
                ASSERT_EQ(std::count(beyond, out.end(), untouched), out.end() - beyond)
                    << size << " bytes: written past the room";
                // In place: the block at out_at + 1, the output there or
                // one byte before it with a CR held.
                std::fill(out.begin(), out.end(), untouched);
                char* const block = out.data() + out_at + 1;
                std::copy(in.begin(), in.end(), block);
                ASSERT_NO_FATAL_FAILURE(expect_rule(GetParam().convert,
                                                    std::string_view(block, size),
                                                    block - (held ? 1 : 0), held))
                    << "in place";
                ASSERT_EQ(std::count(beyond, out.end(), untouched), out.end() - beyond)
                    << size << " bytes in place: written past the block";
            }
        }
    }
}

// Pages with an inaccessible page after them: a read past the input or a
// write past the room for the output ends the test with SIGSEGV.
struct GuardedPages {
    explicit GuardedPages(size_t pages) : size(pages * page)
    {
        void* at = mmap(nullptr, size + 2 * page, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (at == MAP_FAILED)
            return;
        base = static_cast<char*>(at);
        if (mprotect(base, page, PROT_NONE) != 0 ||
            mprotect(base + page + size, page, PROT_NONE) != 0) {
            (void)munmap(base, size + 2 * page);
            base = nullptr;
        }
    }
    ~GuardedPages()
    {
        if (base != nullptr)
            (void)munmap(base, size + 2 * page);
    }
    GuardedPages(const GuardedPages&) = delete;
    GuardedPages& operator=(const GuardedPages&) = delete;

    [[nodiscard]] char* first() const { return base + page; }
    [[nodiscard]] char* end() const { return base + page + size; }

    size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    size_t size;
    char* base = nullptr;
};

// The input ends right before a guard page, and so does the room for the
// output; the input also starts right after one. Besides random bytes, the
// input is made of pairs, so that one ends every step of a vector loop.
TEST_P(Kernel, ReadsNoByteOutsideTheInputAndWritesNoneOutsideTheRoom)
{
    GuardedPages in_pages(3);
    GuardedPages out_pages(3);
    ASSERT_NE(in_pages.base, nullptr);
    ASSERT_NE(out_pages.base, nullptr);
    std::string pairs;
    while (pairs.size() < in_pages.size)
        pairs += "\r\n";
    for (const std::string& bytes : {dense_bytes(in_pages.size), pairs}) {
        std::memcpy(in_pages.first(), bytes.data(), in_pages.size);
        for (size_t size = 0; size < in_pages.size; size += size < 700 ? 1 : 61) {
            const std::string_view at_end(in_pages.end() - size, size);
            const std::string_view at_start(in_pages.first(), size);
            for (const std::string_view in : {at_end, at_start}) {
                for (const bool held : {false, true}) {
                    ASSERT_NO_FATAL_FAILURE(
                        expect_rule(GetParam().convert, in, out_pages.end() - size - 1, held));
                }
            }
            // In place, the block right before a guard page, and right
            // after one with the output starting there.
            for (const bool held : {false, true}) {
                const auto back = static_cast<ptrdiff_t>(held ? 1 : 0);
                char* const before_guard = out_pages.end() - size;
                char* const after_guard = out_pages.first() + back;
                for (char* const block : {before_guard, after_guard}) {
                    std::memcpy(block, bytes.data(), size);
                    ASSERT_NO_FATAL_FAILURE(expect_rule(
                        GetParam().convert, std::string_view(block, size), block - back, held))
                        << "in place";
                }
            }
        }
    }
}

// As strip_in_blocks, with each block put where the output has come to and
// converted in place.
std::string strip_in_place_in_blocks(strip_kernel strip, std::string_view input,
                                     const std::vector<size_t>& sizes)
{
    std::vector<char> buffer(input.size() + 2);
    size_t filled = 0;
    bool held_cr = false;
    size_t at = 0;
    auto feed = [&](size_t size) {
        char* const block = buffer.data() + filled + (held_cr ? 1 : 0);
        std::copy_n(input.begin() + static_cast<ptrdiff_t>(at), size, block);
        filled += strip(std::string_view(block, size), block - (held_cr ? 1 : 0), held_cr);
        at += size;
    };
    for (size_t size : sizes)
        feed(std::min(size, input.size() - at));
    feed(input.size() - at);
    filled += flush_held_cr(buffer.data() + filled, held_cr);
    return {buffer.data(), filled};
}

TEST_P(Kernel, AgreesWithThePlainRuleOnRandomInputAndBlocks)
{
    std::mt19937 rng(20240517);  // NOLINT(cert-msc32-c,cert-msc51-cpp): the same inputs every run
    std::uniform_int_distribution<size_t> length(0, 3000);
    std::uniform_int_distribution<size_t> small(0, 9);
    std::uniform_int_distribution<size_t> wide(0, 300);
    for (int round = 0; round < 3000; ++round) {
        const std::string input = cr_heavy_bytes(rng, length(rng));
        std::vector<size_t> sizes(small(rng) * 4);
        for (size_t& size : sizes)
            size = round % 2 == 0 ? small(rng) : wide(rng);
        const std::string expected = plain_rule(input);
        ASSERT_EQ(strip_in_blocks(GetParam().convert, input, sizes), expected) << "round " << round;
        ASSERT_EQ(strip_in_place_in_blocks(GetParam().convert, input, sizes), expected)
            << "round " << round << ", in place";
    }
}

INSTANTIATE_ROWS(Kernel, strip_kernels());

struct ByteCase {
    const char* name;
    std::string_view input;
    std::string_view expected;
};

class StripCrlf : public testing::TestWithParam<ByteCase> {};

TEST_P(StripCrlf, WholeInputInOneBlock)
{
    for (const StripKernel& kernel : strip_kernels()) {
        if (kernel.runs_here()) {
            EXPECT_EQ(strip_in_blocks(kernel.convert, GetParam().input, {}), GetParam().expected)
                << kernel.name;
        }
    }
}

// A CR at the end of one block is decided by the first byte of the next one,
// also when an empty block comes between them.
TEST_P(StripCrlf, SameResultWhereverTheBlocksEnd)
{
    const std::string_view input = GetParam().input;
    for (const StripKernel& kernel : strip_kernels()) {
        if (!kernel.runs_here())
            continue;
        const strip_kernel strip = kernel.convert;
        for (size_t cut = 0; cut <= input.size(); ++cut) {
            EXPECT_EQ(strip_in_blocks(strip, input, {cut}), GetParam().expected)
                << kernel.name << ", cut at " << cut;
            EXPECT_EQ(strip_in_blocks(strip, input, {cut, 0}), GetParam().expected)
                << kernel.name << ", cut at " << cut;
        }
        EXPECT_EQ(strip_in_blocks(strip, input, std::vector<size_t>(input.size(), 1)),
                  GetParam().expected)
            << kernel.name;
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
    {"only_a_cr", "\r", "\r"},
    {"nul_and_high_bytes", "\0\r\n\x80\xff\r\0"sv, "\0\n\x80\xff\r\0"sv},
    {"ctrl_z_copied", "a\x1a\r\nb\x1a", "a\x1a\nb\x1a"},
    {"empty", "", ""},
    {"every_byte_a_pair",
     "\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n"
     "\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n",
     "\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n"},
};

INSTANTIATE_ROWS(StripCrlf, byte_cases);

}  // namespace
