// Unit tests of SysGetPPid against result buffers of every size.

#include "sys_get_ppid.h"

#include "rows.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

using rows::PrintTo;

struct BufferCase {
    const char* name;
    ULONG argc;
    ULONG expected;
    int spare;      // the buffer's length beyond the digits of the parent's process ID
    bool buffer;    // whether the interpreter supplies a buffer at all
    bool replaced;  // whether result must point at new storage
};

class Buffer : public testing::TestWithParam<BufferCase> {};

TEST_P(Buffer, WritesNoFurtherThanItsLength)
{
    const BufferCase& row = GetParam();
    const std::string digits = std::to_string(getppid());
    const auto length =
        static_cast<ULONG>(std::max(0, static_cast<int>(digits.size()) + row.spare));
    std::string storage(300, '#');
    RXSTRING result{row.buffer ? length : 0, row.buffer ? storage.data() : nullptr};
    RXSTRING arg{1, const_cast<char*>("1")};

    ASSERT_EQ(SysGetPPid("SysGetPPid", row.argc, row.argc ? &arg : nullptr, "SESSION", &result),
              row.expected);
    EXPECT_EQ(result.strptr != storage.data() && result.strptr != nullptr, row.replaced);
    if (row.expected == 0)
        EXPECT_EQ(std::string(result.strptr, result.strlength), digits);
    else
        EXPECT_EQ(result.strlength, length);
    // Bytes inside the supplied buffer are the function's to use; none beyond.
    const bool written = row.expected == 0 && row.buffer && !row.replaced;
    const size_t kept = written ? length : 0;
    EXPECT_EQ(storage.substr(kept), std::string(300 - kept, '#'));
    if (row.replaced)
        RexxFreeMemory(result.strptr);
}

const BufferCase buffer_cases[] = {
    {"roomy", 0, 0, 250, true, false},
    {"exact_fit", 0, 0, 0, true, false},
    {"one_short_gets_new_storage", 0, 0, -1, true, true},
    {"empty_gets_new_storage", 0, 0, -100, true, true},
    {"missing_gets_new_storage", 0, 0, 0, false, true},
    {"argument_is_an_incorrect_call", 1, incorrect_call, 250, true, false},
};

INSTANTIATE_ROWS(Buffer, buffer_cases);

}  // namespace
