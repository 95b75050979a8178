#include "update_pass.h"

#include "memory_file.h"
#include "password_line.h"
#include "plain_rule.h"
#include "reader.h"
#include "round_trip.h"
#include "rows.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

using rows::PrintTo;

constexpr const char* alice_hash = "abNANd1rDfiNc";  // crypt("secret", "ab")

using Lines = std::vector<std::string>;

struct ReaderCase {
    const char* name;
    std::string input;
    Lines lines;
};

class LineReaderExample : public testing::TestWithParam<ReaderCase> {};

TEST_P(LineReaderExample, HandsOutTheseLines)
{
    EXPECT_EQ(round_trip::pieces_of(GetParam().input), GetParam().lines);
}

// A piece holds at most line_size - 1 characters: full fills one, and body
// leaves room for a CR at its end.
const std::string full(line_size - 1, 'x');
const std::string body(line_size - 2, 'x');

const ReaderCase reader_cases[] = {
    {"folds_crlf_into_the_line_end_only",
     "a:b\r\nc\r:d\ne:f\r\r\r\ng:h\r",
     {"a:b\n", "c\r:d\n", "e:f\r\r\n", "g:h\r"}},
    {"text_ends_at_nul", std::string("a:b\0c\nd:e\n", 10), {"a:b", "d:e\n"}},
    {"long_line_arrives_in_pieces", full + "yz\n", {full, "yz\n"}},
    {"crlf_split_by_the_piece_end_still_ends_the_line",
     body + "\r\nnext\n",
     {body + "\n", "next\n"}},
    {"cr_at_the_piece_end_before_a_letter_stays", body + "\rnext\n", {body + "\r", "next\n"}},
    {"cr_at_the_piece_end_of_the_input_stays", body + "\r", {body + "\r"}},
};

INSTANTIATE_ROWS(LineReaderExample, reader_cases);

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
        const Lines lines =
            round % 2 == 0 ? round_trip::pieces_of(input)
                           : round_trip::pieces_of<Reader::least_capacity + line_size + 7>(input);
        ASSERT_EQ(lines, lines_by_fgets(input)) << "round " << round;
    }
}

// Runs the pass over input held in memory; returns what it wrote and,
// through done, whether it succeeded.
std::string pass_over(const std::string& input, const UpdateRequest& request, bool& done)
{
    const int in = memory_file(input);
    const int out = memory_file("");
    done = update_pass(in, out, request);
    std::string written = contents_of(out);
    (void)close(in);
    (void)close(out);
    return written;
}

// Entries across several blocks, every seventh (or every lenient-th) in a
// lenient form, with alice in the middle; returns the input and, through
// normal, what it reads back as.
std::string mixed_file(std::string& normal, int lenient = 7)
{
    std::string input;
    for (int i = 0; i < 200000; ++i) {
        const std::string name = "user" + std::to_string(i);
        if (i == 100000) {
            input += std::string("alice:") + alice_hash + "\n";
            normal += std::string("alice:") + alice_hash + "\n";
        }
        input += i % lenient == 0 ? "::" + name + "::h" + std::to_string(i) + ":\r\n"
                                  : name + ":h" + std::to_string(i) + "\n";
        normal += name + ":h" + std::to_string(i) + "\n";
    }
    return input;
}

// A pass over a file of several blocks; the output is the file in normal
// form with alice's line replaced and a line appended.
struct LargeFileCase {
    const char* name;
    int lenient;  // every lenient-th entry is in a lenient form
    UpdateRequest request;
    std::string alice_becomes;
    // The braces keep the compilers from warning of every row that leaves it out.
    std::string appended{};  // NOLINT(readability-redundant-member-init)
};

class UpdatePassOverALargeFile : public testing::TestWithParam<LargeFileCase> {};

TEST_P(UpdatePassOverALargeFile, WritesTheFileInNormalFormWithTheChange)
{
    const LargeFileCase& row = GetParam();
    std::string normal;
    const std::string input = mixed_file(normal, row.lenient);
    ASSERT_GT(input.size(), 2U << 20);
    bool done = false;
    const std::string written = pass_over(input, row.request, done);
    EXPECT_TRUE(done);
    const std::size_t at = normal.find("alice:");
    const std::string expected = normal.substr(0, at) + row.alice_becomes +
                                 normal.substr(normal.find('\n', at) + 1) + row.appended;
    // Not EXPECT_EQ: its difference of two strings of megabytes would take
    // more memory than the test has.
    EXPECT_TRUE(written == expected)
        << written.size() << " bytes written, " << expected.size()
        << " expected, first difference at " << first_difference(written, expected);
}

const LargeFileCase large_file_cases[] = {
    {"changes_one_entry_and_copies_the_rest",
     7,
     {UpdateMode::change, "alice", "secret", "newhash012345"},
     "alice:newhash012345\n"},
    {"removes_one_entry", 7, {UpdateMode::remove, "alice", "secret", {}}, ""},
    // Runs of normal lines long enough to be written from where they were
    // read, hundreds of them in a block, between lines written back in
    // normal form.
    {"many_long_runs_between_lenient_lines", 401, {UpdateMode::remove, "alice", "secret", {}}, ""},
    {"add_appends_after_the_last_entry",
     7,
     {UpdateMode::add, "zed", "pw", "newhash012345"},
     std::string("alice:") + alice_hash + "\n",
     "zed:newhash012345\n"},
};

INSTANTIATE_ROWS(UpdatePassOverALargeFile, large_file_cases);

// Lines that grow when written back, the longest last line without newline
// and another one, where no line has shrunk before them to make room.
TEST(UpdatePass, LinesThatGrowAreWrittenWhole)
{
    const std::string longest = "a:" + std::string(line_size - 4, 'h');
    bool done = false;
    EXPECT_EQ(pass_over(longest, {UpdateMode::add, "alice", "pw", "newhash012345"}, done),
              longest + "\nalice:newhash012345\n");
    EXPECT_TRUE(done);
    EXPECT_EQ(pass_over("alice:" + std::string(alice_hash) + "\nz:y",
                        {UpdateMode::change, "alice", "secret", "newhash012345"}, done),
              "alice:newhash012345\nz:y\n");
    EXPECT_TRUE(done);
}

}  // namespace
