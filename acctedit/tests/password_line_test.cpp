#include "password_line.h"

#include "guarded_room.h"
#include "kernels_run_here.h"
#include "rows.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

// The scans are declared outside any namespace, where the printer must be
// for them.
using rows::PrintTo;

void PrintTo(const NormalLines& normal, std::ostream* out)
{
    *out << normal.size << (normal.folds ? " bytes, folding" : " bytes");
}

namespace {

// And here, for the rows.
using rows::PrintTo;

struct SplitCase {
    const char* name;
    const char* line;
    bool ok;
    const char* user;
    const char* hash;
};

class SplitLine : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitLine, SplitsAsSuccessiveTokens)
{
    const SplitCase& row = GetParam();
    PasswordEntry entry{};
    ASSERT_EQ(split_line(row.line, entry), row.ok);
    if (row.ok) {
        EXPECT_EQ(entry.user, row.user);
        EXPECT_EQ(entry.hash, row.hash);
    }
}

const SplitCase split_cases[] = {
    {"plain", "bob:abNANd1rDfiNc\n", true, "bob", "abNANd1rDfiNc"},
    {"shortest", "b:h\n", true, "b", "h"},
    {"everything_but_colon_is_data", "b o\tb:h\rx\n", true, "b o\tb", "h\rx"},
    {"no_newline", "bob:h", true, "bob", "h"},
    {"leading_colons", "::bob:h\n", true, "bob", "h"},
    {"doubled_colon", "bob::h\n", true, "bob", "h"},
    {"one_trailing_colon", "bob:h:\n", true, "bob", "h"},
    {"trailing_colon_no_newline", "bob:h:", true, "bob", "h"},
    {"blank", "\n", false, nullptr, nullptr},
    {"empty", "", false, nullptr, nullptr},
    {"no_colon", "bob\n", false, nullptr, nullptr},
    {"no_hash", "bob:\n", false, nullptr, nullptr},
    {"only_colons", ":::\n", false, nullptr, nullptr},
    {"third_field", "bob:h:x\n", false, nullptr, nullptr},
    {"two_trailing_colons", "bob:h::\n", false, nullptr, nullptr},
    {"blank_after_third_separator", "bob:h: \n", false, nullptr, nullptr},
};

INSTANTIATE_ROWS(SplitLine, split_cases);

// The split as successive strtok calls give it, for comparison.
bool split_by_strtok(const std::string& line, std::string& user, std::string& hash)
{
    std::string buffer = line;
    char* rest = nullptr;
    const char* first = strtok_r(buffer.data(), ":\n", &rest);
    const char* second = strtok_r(nullptr, ":\n", &rest);
    if (first == nullptr || second == nullptr || strtok_r(nullptr, "\n", &rest) != nullptr)
        return false;
    user = first;
    hash = second;
    return true;
}

TEST(SplitLine, AgreesWithStrtokOnEveryShortLine)
{
    // Every line of up to seven characters from 'a', ':' and newline.
    for (int length = 0; length <= 7; ++length) {
        int count = 1;
        for (int i = 0; i < length; ++i)
            count *= 3;
        for (int code = 0; code < count; ++code) {
            std::string candidate;
            for (int rest = code, i = 0; i < length; ++i, rest /= 3)
                candidate += "a:\n"[rest % 3];
            {
                std::string user;
                std::string hash;
                const bool expected = split_by_strtok(candidate, user, hash);
                PasswordEntry entry{};
                ASSERT_EQ(split_line(candidate, entry), expected) << candidate;
                if (expected) {
                    EXPECT_EQ(entry.user, user) << candidate;
                    EXPECT_EQ(entry.hash, hash) << candidate;
                }
            }
        }
    }
}

struct NameCase {
    const char* name;
    std::string user;
    bool fits;
};

class FitsPasswordFile : public testing::TestWithParam<NameCase> {};

TEST_P(FitsPasswordFile, RefusesNamesTheFormatCannotHold)
{
    EXPECT_EQ(fits_password_file(GetParam().user), GetParam().fits);
}

const NameCase name_cases[] = {
    {"plain", "alice", true},
    {"longest", std::string(5104, 'u'), true},
    {"one_too_long", std::string(5105, 'u'), false},
    {"empty", "", false},
    {"colon", "a:b", false},
    {"newline", "a\nb", false},
    {"carriage_return_is_data", "a\rb", true},
};

INSTANTIATE_ROWS(FitsPasswordFile, name_cases);

struct CountCase {
    const char* name;
    std::string text;
    std::size_t count;   // bytes of whole lines that go out as they are
    bool folds = false;  // some of them end in CR LF
};

class CountNormalLines : public testing::TestWithParam<CountCase> {};

// Every scan, on the row's text alone and behind normal lines that move it
// to every place in a 64-byte chunk of the fast scans.
TEST_P(CountNormalLines, StopsAtTheFirstLineThatNeedsALook)
{
    const CountCase& row = GetParam();
    for (std::size_t lines = 0; lines < 40; ++lines) {
        std::string prefix;
        for (std::size_t i = 0; i < lines; ++i)
            prefix += i % 2 == 0 ? "bob:" + std::string(30, 'h') + "\n" : "c:h\n";
        const std::string text = prefix + row.text;
        const NormalLines expected{prefix.size() + row.count, row.folds};
        for (const Kernel<NormalLineScan>& scan : kernels_run_here(normal_line_scans())) {
            EXPECT_EQ(scan.function(text, "alice"), expected)
                << scan.name << ", " << lines << " lines before";
        }
    }
}

const std::string two = "bob:hash1234567\ncarol:hash12\n";  // 29 bytes
const std::string longest(line_size - 4, 'u');              // with ":h\n", one full read

const CountCase count_cases[] = {
    {"empty", "", 0},
    {"all_normal", two, 29},
    {"unfinished_line_left", two + "dave:h", 29},
    {"user_stops", two + "alice:h\n" + two, 29},
    {"user_prefix_is_another_name", "alic:h\nalicex:h\nxalice:h\n", 25},
    {"user_as_hash_is_another_line", "bob:alice\n", 10},
    {"empty_name", two + ":h\n", 29},
    {"empty_hash", two + "dave:\n", 29},
    {"second_colon", two + "dave:h:\n", 29},
    {"colon_in_name_and_hash", two + "d:a:v:e\n", 29},
    {"no_colon", two + "dave\n" + two, 29},
    {"blank_line", two + "\n", 29},
    {"crlf", two + "dave:h\r\n" + two, 29 + 8 + 29, true},
    {"crlf_user_stops", two + "alice:h\r\n" + two, 29},
    {"crlf_empty_hash", two + "dave:\r\n", 29},
    {"crlf_blank_line", two + "\r\n", 29},
    // Dropping the CR of the CR LF would leave the hash's CR at the line end.
    {"hash_ending_in_cr_stops", two + "a:b\r\r\n" + two, 29},
    {"lf_hash_ending_in_cr_stops", two + "a:\r\r\n" + two, 29},
    {"cr_inside_crlf_hash_is_data", "a:b\rc\r\n" + two, 7 + 29, true},
    // The CR ends one chunk of the fast scan, the newline begins the next.
    {"crlf_across_chunks", "a:" + std::string(61, 'h') + "\r\n" + two + two + two, 65 + 87, true},
    {"hash_ending_in_cr_across_chunks", "a:" + std::string(60, 'h') + "\r\r\n" + two, 0},
    {"hash_ending_in_cr_before_chunk", "a:" + std::string(61, 'h') + "\r\r\n" + two, 0},
    {"empty_hash_crlf_across_chunks", std::string(62, 'a') + ":\r\n" + two + two + two, 0},
    {"cr_elsewhere_is_data", "d\rave:h\rx\n\rb:h\n", 15},
    {"nul", two + std::string("da\0ve:h\n", 8), 29},
    {"nul_in_hash", two + std::string("dave:h\0\n", 8), 29},
    {"longest_line", longest + ":h\n" + two, line_size - 1 + 29},
    {"line_too_long_for_one_read", longest + "u:h\n" + two, 0},
    {"longest_crlf_line", longest.substr(1) + ":h\r\n" + two, line_size - 1 + 29, true},
    // One read with its CR, the LF after it: left to the reader.
    {"crlf_line_past_one_read", longest + ":h\r\n" + two, 0},
    {"long_line_without_end", two + std::string(3 * line_size, 'x'), 29},
};

INSTANTIATE_ROWS(CountNormalLines, count_cases);

// Each fast scan against the plain one. A machine without the instructions
// of a scan skips its tests.
class FastScan : public testing::TestWithParam<Kernel<NormalLineScan>> {
  protected:
    void SetUp() override
    {
        if (!runs_here(GetParam()))
            GTEST_SKIP() << "this machine lacks the instructions of the " << GetParam().name
                         << " scan";
    }

    // Expects the scan to count as the plain one on text, and on each of
    // its suffixes that begins in its first 64 bytes.
    static void expect_plain_count(std::string_view text, std::string_view user)
    {
        for (std::size_t from = 0; from < 64 && from <= text.size(); ++from) {
            const std::string_view rest = text.substr(from);
            ASSERT_EQ(GetParam().function(rest, user), count_normal_lines_plain(rest, user))
                << "from byte " << from << " of " << text.size() << ", user of " << user.size();
        }
    }
};

// Names around the 64 bytes of a chunk, so that a name's colon is in the
// chunk of its line start or later.
const std::string users[] = {"u",
                             "alice",
                             std::string(62, 'n'),
                             std::string(63, 'n'),
                             std::string(64, 'n'),
                             std::string(130, 'n')};

TEST_P(FastScan, AgreesWithPlainOnRandomFiles)
{
    // A fixed seed, so that a failure can be run again.
    std::mt19937 random(20261220);  // NOLINT(cert-msc32-c,cert-msc51-cpp)
    const char faults[] = {':', '\n', '\r', '\0', 'n'};
    for (int round = 0; round < 1500; ++round) {
        const std::string& user = users[random() % 6];
        // Other names of the user's length and near it, the user's own, and
        // hashes of 13 characters or of any length.
        std::string text;
        const bool crlf_file = random() % 3 == 0;
        const int lines = static_cast<int>(random() % 80);
        for (int i = 0; i < lines; ++i) {
            const std::size_t name_size =
                random() % 4 == 0 ? 1 + random() % 140 : user.size() - 1 + random() % 3;
            std::string line = random() % 200 == 0 ? user : std::string(name_size, 'n');
            if (!line.empty() && random() % 3 != 0)
                line[random() % line.size()] = 'x';
            line += ":" + std::string(random() % 2 == 0 ? 13 : 1 + random() % 40, 'h');
            if (random() % 150 == 0)
                line = std::string(line_size - 4 - random() % 4, 'l') + ":h";
            line += crlf_file || random() % 100 == 0 ? "\r\n" : "\n";
            // Now and then bytes that matter to the form, anywhere.
            for (int faults_left = random() % 80 == 0 ? 3 : 0; faults_left > 0; --faults_left)
                line[random() % line.size()] = faults[random() % 5];
            text += line;
        }
        if (random() % 2 == 0)
            text += user.substr(0, random() % (user.size() + 1));
        expect_plain_count(text, user);
        if (HasFatalFailure())
            return;
    }
}

TEST_P(FastScan, AgreesWithPlainOnLinesAroundTheLongestRead)
{
    // Lines of 5118 to 5121 bytes, the last of them a CR or too long, at
    // every place in a chunk, behind short lines and before them.
    for (std::size_t size = line_size - 2; size <= line_size + 1; ++size) {
        for (const bool crlf : {false, true}) {
            const std::string line =
                "b:" + std::string(size - 3 - (crlf ? 1 : 0), 'h') + (crlf ? "\r\n" : "\n");
            std::string text = "c:h\n";
            text += line;
            text += "dave:hash1234567\n";
            text += line;
            text += "e:h\n";
            expect_plain_count(text, "alice");
            expect_plain_count(std::string(line_size - 3, 'n') + ":" + line.substr(2), "alice");
            if (HasFatalFailure())
                return;
        }
    }
}

TEST_P(FastScan, ReadsNothingOutsideItsInput)
{
    // Every length up to four chunks and a little, of normal lines that
    // end a CR, a user's name or a colon at the last byte, put against the
    // page behind and the page in front; a read beyond either end is a
    // crash.
    const std::string lines = "bob:hash12\ncarol:h\rx\nalice:h\nd:hash1234567\n";
    std::string text;
    while (text.size() < 300)
        text += lines;
    const GuardedRoom room(text.size());
    ASSERT_NE(room.begin, nullptr);
    for (std::size_t size = 0; size <= 300; ++size) {
        for (const char last : {'\r', ':', '\n', 'h'}) {
            std::string piece = text.substr(0, size);
            if (size > 0)
                piece.back() = last;
            std::memcpy(room.end - size, piece.data(), size);
            const std::string_view at_end(room.end - size, size);
            std::memcpy(room.begin, piece.data(), size);
            const std::string_view at_begin(room.begin, size);
            for (const std::string_view user : {"alice", "bob", "d"}) {
                EXPECT_EQ(GetParam().function(at_end, user), count_normal_lines_plain(piece, user));
                EXPECT_EQ(GetParam().function(at_begin, user),
                          count_normal_lines_plain(piece, user));
            }
        }
    }
}

// Each scan after the plain rule that it is held to.
INSTANTIATE_TEST_SUITE_P(Scans, FastScan, testing::ValuesIn(normal_line_scans().subspan(1)),
                         rows::name_of);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(FastScan);

}  // namespace
