#include "memory_file.h"
#include "rows.h"
#include "signal_storm.h"
#include "write_pieces.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <memory>
#include <string>
#include <thread>
#include <utility>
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
    ASSERT_TRUE(write_pieces(fd, pieces.list));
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
        written = write_pieces(ends[1], pieces.list);
    }
    (void)close(ends[1]);
    reader.join();
    (void)close(ends[0]);
    EXPECT_TRUE(written);
    EXPECT_TRUE(got == pieces.bytes) << got.size() << " bytes read of " << pieces.bytes.size();
}

// A failed write says why in errno and nothing on standard error, which is
// its caller's to write to, and leaves the pieces at the first byte not
// written.
TEST(WritePieces, FailsWithErrnoAndSaysNothing)
{
    const int fd = open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    Pieces pieces = pieces_of(10);
    testing::internal::CaptureStderr();
    errno = 0;
    const bool written = write_pieces(fd, pieces.list);
    const int error = errno;
    const std::string message = testing::internal::GetCapturedStderr();
    (void)close(fd);
    EXPECT_FALSE(written);
    EXPECT_EQ(error, ENOSPC);
    EXPECT_EQ(message, "");
    EXPECT_FALSE(all_written(pieces.list));
}

// Pieces added to a list as {offset, size} in one text.
struct ListCase {
    const char* name;
    std::vector<std::pair<size_t, size_t>> adds;
    size_t pieces;  // the list holds them after the adds
    size_t front;   // the bytes then written from the front
    size_t left;    // the pieces that still wait after that
};

using rows::PrintTo;

class WriteListRows : public testing::TestWithParam<ListCase> {};

// What goes out is the front of the bytes added, in order, and what is left
// goes out after it, from where the write stopped.
TEST_P(WriteListRows, JoinsAdjacentPiecesAndWritesTheFront)
{
    const ListCase& row = GetParam();
    const std::string text = "abcdefghijklmnopqrstuvwxyz";
    auto list = std::make_unique<WriteList>();
    std::string bytes;
    for (const auto& [offset, size] : row.adds) {
        ASSERT_TRUE(list->add(text.data() + offset, size));
        bytes.append(text, offset, size);
    }
    EXPECT_EQ(list->size(), row.pieces);
    EXPECT_EQ(list->waiting, bytes.size());
    const int front = memory_file("");
    const int rest = memory_file("");
    ASSERT_TRUE(list->write_front(front, row.front));
    EXPECT_EQ(list->size(), row.left);
    EXPECT_EQ(list->waiting, bytes.size() - row.front);
    ASSERT_TRUE(list->write_front(rest, list->waiting));
    EXPECT_EQ(contents_of(front), bytes.substr(0, row.front));
    EXPECT_EQ(contents_of(rest), bytes.substr(row.front));
    EXPECT_EQ(list->size(), 0U);
    (void)close(front);
    (void)close(rest);
}

const ListCase list_cases[] = {
    {"adjacent_pieces_join", {{0, 3}, {3, 4}}, 1, 7, 0},
    {"pieces_apart_stay_apart", {{0, 3}, {5, 2}}, 2, 5, 0},
    {"empty_pieces_add_nothing", {{0, 0}, {2, 3}, {5, 0}, {9, 1}}, 2, 4, 0},
    {"a_piece_after_a_gap_joins_the_last", {{0, 2}, {5, 2}, {7, 2}}, 2, 6, 0},
    {"the_front_cuts_a_piece", {{0, 4}, {10, 4}}, 2, 6, 1},
    {"the_front_ends_with_a_piece", {{0, 4}, {10, 4}, {20, 2}}, 3, 4, 2},
    {"nothing_written", {{0, 4}, {10, 4}}, 2, 0, 2},
};

INSTANTIATE_ROWS(WriteListRows, list_cases);

// A full list refuses, with ENOBUFS, a piece that would need a place of its own, keeping
// what it holds, and still joins one to its last piece.
TEST(WriteList, RefusesAPieceBeyondItsCapacity)
{
    const std::string text(2 * WriteList::capacity + 2, 'x');
    auto list = std::make_unique<WriteList>();
    for (size_t i = 0; i < WriteList::capacity; ++i)
        ASSERT_TRUE(list->add(text.data() + 2 * i, 1));
    errno = 0;
    EXPECT_FALSE(list->add(text.data() + 2 * WriteList::capacity, 1));
    EXPECT_EQ(errno, ENOBUFS);
    EXPECT_EQ(list->size(), WriteList::capacity);
    EXPECT_EQ(list->waiting, WriteList::capacity);
    EXPECT_TRUE(list->add(text.data() + 2 * WriteList::capacity - 1, 1));
    EXPECT_EQ(list->size(), WriteList::capacity);
    EXPECT_EQ(list->waiting, WriteList::capacity + 1);
}

}  // namespace
