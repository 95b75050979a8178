#include "line_reader.h"

#include "password_line.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

// The text of every line of input, read through a block of capacity bytes.
std::vector<std::string> lines_of(std::string input, std::size_t capacity = 2 * line_size)
{
    std::vector<std::string> lines;
    std::FILE* in = fmemopen(input.data(), input.size(), "r");
    if (in == nullptr)
        return lines;
    std::vector<char> block(capacity);
    LineReader reader = start_reading(in, block.data(), block.size());
    for (;;) {
        if (needs_refill(reader))
            refill(reader);
        Line line;
        if (!next_line(reader, line))
            break;
        lines.emplace_back(line.text);
    }
    EXPECT_EQ(reader.read_errno, 0);
    (void)std::fclose(in);
    return lines;
}

using Lines = std::vector<std::string>;

TEST(LineReader, FoldsCrLfIntoTheLineEndOnly)
{
    EXPECT_EQ(lines_of("a:b\r\nc\r:d\ne:f\r\r\r\ng:h\r"),
              (Lines{"a:b\n", "c\r:d\n", "e:f\r\r\n", "g:h\r"}));
}

TEST(LineReader, TextEndsAtNul)
{
    EXPECT_EQ(lines_of(std::string("a:b\0c\nd:e\n", 10)), (Lines{"a:b", "d:e\n"}));
}

TEST(LineReader, LongLineArrivesInPieces)
{
    const std::string first(line_size - 1, 'x');
    EXPECT_EQ(lines_of(first + "yz\n"), (Lines{first, "yz\n"}));
}

TEST(LineReader, CrLfSplitByThePieceEndStillEndsTheLine)
{
    const std::string body(line_size - 2, 'x');
    EXPECT_EQ(lines_of(body + "\r\nnext\n"), (Lines{body + "\n", "next\n"}));
    EXPECT_EQ(lines_of(body + "\rnext\n"), (Lines{body + "\r", "next\n"}));
    EXPECT_EQ(lines_of(body + "\r"), (Lines{body + "\r"}));
}

// The lines as fgets into a buffer of line_size bytes gives them, cut at a
// NUL as a C string is, with a CR before the final newline dropped.
std::vector<std::string> lines_by_fgets(std::string input)
{
    std::vector<std::string> lines;
    std::FILE* in = fmemopen(input.data(), input.size(), "r");
    if (in == nullptr)
        return lines;
    std::vector<char> buffer(line_size);
    while (std::fgets(buffer.data(), static_cast<int>(line_size), in) != nullptr) {
        std::string line(buffer.data());
        if (line.ends_with("\r\n")) {
            line.erase(line.size() - 2, 1);
        } else if (line.size() == line_size - 1 && line.back() == '\r') {
            const int next = std::getc(in);
            if (next == '\n')
                line.back() = '\n';
            else if (next != EOF)
                (void)std::ungetc(next, in);
        }
        lines.push_back(line);
    }
    (void)std::fclose(in);
    return lines;
}

TEST(LineReader, AgreesWithFgetsOnRandomInput)
{
    // A fixed seed, so that a failure can be run again.
    std::mt19937 random(20240601);  // NOLINT(cert-msc32-c,cert-msc51-cpp)
    const char bytes[] = {'a', ':', '\r', '\n', '\0'};
    std::uniform_int_distribution<std::size_t> pick_byte(0, 4);
    std::uniform_int_distribution<std::size_t> pick_length(0, 3 * line_size);
    for (int round = 0; round < 200; ++round) {
        std::string input;
        const std::size_t length = pick_length(random);
        while (input.size() < length) {
            const char byte = bytes[pick_byte(random)];
            // Runs of line_size - 3 to line_size - 1 letters put the CR of a CR LF
            // at the end of a full piece now and then.
            std::size_t repeat = 1;
            if (byte == 'a')
                repeat = random() % 2 == 0 ? line_size - 1 - random() % 3 : random() % 3000;
            input.append(repeat, byte);
        }
        const std::size_t capacity = round % 2 == 0 ? 2 * line_size : 3 * line_size + 7;
        ASSERT_EQ(lines_of(input, capacity), lines_by_fgets(input)) << "round " << round;
    }
}

}  // namespace
