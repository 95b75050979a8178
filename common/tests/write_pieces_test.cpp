#include "memory_file.h"
#include "signal_storm.h"
#include "write_pieces.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <string>
#include <thread>
#include <vector>

namespace {

// Pieces of sizes 0 to 96 cut from text, more of them than one writev(2)
// takes, with the bytes they hold in order.
struct Pieces {
    std::string text;
    std::vector<iovec> list;
    std::string bytes;
};

Pieces pieces_of(size_t count)
{
    Pieces pieces;
    for (size_t i = 0; pieces.text.size() < count * 50; ++i)
        pieces.text += static_cast<char>('a' + i % 23);
    size_t at = 0;
    for (size_t i = 0; i < count; ++i) {
        const size_t size = i * 7 % 97;
        pieces.list.push_back(iovec{pieces.text.data() + at % 1000, size});
        pieces.bytes.append(pieces.text, at % 1000, size);
        at += size + 3;
    }
    return pieces;
}

bool all_written(const std::vector<iovec>& list)
{
    for (const iovec& piece : list) {
        if (piece.iov_len != 0)
            return false;
    }
    return true;
}

TEST(WritePieces, WritesMorePiecesThanOneCallTakesInOrder)
{
    Pieces pieces = pieces_of(3 * IOV_MAX + 5);
    const int fd = memory_file("");
    ASSERT_TRUE(write_pieces(fd, pieces.list, "out"));
    EXPECT_EQ(contents_of(fd), pieces.bytes);
    EXPECT_TRUE(all_written(pieces.list));
    (void)close(fd);
}

// A signal handler installed without SA_RESTART cuts writes into a pipe that
// is read slowly short, or interrupts them before any byte went: the writer
// goes on with the rest either way.
TEST(WritePieces, GoesOnAfterShortAndInterruptedWrites)
{
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    std::string got;
    std::thread reader = spared_from_storm([&got, end = ends[0]] {
        char buffer[4096];
        ssize_t n = 0;
        while ((n = read(end, buffer, sizeof buffer)) > 0) {
            got.append(buffer, static_cast<size_t>(n));
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    Pieces pieces = pieces_of(30000);
    bool written = false;
    {
        const SignalStorm storm;
        written = write_pieces(ends[1], pieces.list, "out");
    }
    (void)close(ends[1]);
    reader.join();
    (void)close(ends[0]);
    EXPECT_TRUE(written);
    EXPECT_TRUE(got == pieces.bytes) << got.size() << " bytes read of " << pieces.bytes.size();
}

// A failed write is reported under the name given, with errno kept, and
// leaves the pieces at the first byte not written.
TEST(WritePieces, ReportsAFailureUnderItsName)
{
    const int fd = open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    Pieces pieces = pieces_of(10);
    testing::internal::CaptureStderr();
    errno = 0;
    const bool written = write_pieces(fd, pieces.list, "full.out");
    const int error = errno;
    const std::string message = testing::internal::GetCapturedStderr();
    (void)close(fd);
    EXPECT_FALSE(written);
    EXPECT_EQ(error, ENOSPC);
    EXPECT_EQ(message, "full.out: No space left on device\n");
    EXPECT_FALSE(all_written(pieces.list));
}

}  // namespace
