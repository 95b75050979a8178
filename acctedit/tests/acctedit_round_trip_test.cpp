// What a run writes, the next run reads back as meant: the built program on
// password files of odd shapes, each checked against what the program's own
// reader makes of the file it was given (tests/support/round_trip.h).

#include "acctedit_e2e.h"
#include "round_trip.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using round_trip::Request;

// The hash of the password that the requests give; "@" in a file stands for
// it, so that removals and changes find an entry to check.
const std::string pw_hash = crypt("pw", "ab");

std::string with_hashes(std::string file)
{
    for (std::size_t at = file.find('@'); at != std::string::npos; at = file.find('@', at))
        file.replace(at, 1, pw_hash);
    return file;
}

// The requests a file is tried with, each for the user "u".
const Request requests[] = {
    {UpdateMode::add, "u", "pw", ""},
    {UpdateMode::remove, "u", "pw", ""},
    {UpdateMode::change, "u", "pw", "npw"},
};

std::vector<std::string> args_of(const Request& request)
{
    switch (request.mode) {
    case UpdateMode::add:
        return {"-add", request.user, request.password};
    case UpdateMode::remove:
        return {"-remove", request.user, request.password};
    default:
        return {"-passwd", request.user, request.password, request.new_password};
    }
}

// Runs request on passwd in dir, which holds before, and returns what is
// wrong with what the run left, or "".
std::string run_and_judge(const ScratchDir& dir, const std::string& before, const Request& request)
{
    const Outcome outcome = run(acctedit_in(dir, args_of(request)));
    if (outcome.exit_code != 0 && outcome.exit_code != 1)
        return "status " + std::to_string(outcome.exit_code) + ": " + outcome.err;
    if (file_exists(dir.file("passwd.tmp")))
        return "passwd.tmp left behind";
    const std::string after = file_exists(dir.file("passwd")) ? read_file(dir.file("passwd")) : "";
    return round_trip::fault_of_run(before, request, outcome.exit_code == 0, after);
}

// Every request on the file, and each again on what the first left, as the
// next run reads it.
void check_round_trips(const std::string& file, const std::string& what)
{
    for (const Request& first : requests) {
        const ScratchDir dir;
        write_file(dir.file("passwd"), file, 0400);
        const std::string fault = run_and_judge(dir, file, first);
        ASSERT_EQ(fault, "") << what << ", " << args_of(first)[0];
        const std::string left = read_file(dir.file("passwd"));
        for (const Request& second : requests) {
            const ScratchDir next;
            write_file(next.file("passwd"), left, 0400);
            ASSERT_EQ(run_and_judge(next, left, second), "")
                << what << ", " << args_of(first)[0] << " then " << args_of(second)[0];
        }
    }
}

// The files that have gone wrong before, and the shapes around them: values
// that end in CR, lines that fill one read, pieces of longer lines.
const std::string fill(5119 - 2, 'h');                              // "x:" and this fill one read
const std::string normal = "bob:@\ncarol:@\r\nbob:@\ncarol:@\r\n";  // past a chunk of a vector scan
const std::string seeds[] = {
    normal + "alice:h\r\r\n" + normal,
    normal + "alice:\r\r\n" + normal + "u:@\r\r\n" + normal,
    "bob:@\nalice:\r\r\n",
    "bob:@\nalice:\r:\n",
    "bob:@\nalice:\r",
    std::string("bob:@\nalice:\r\0x\n", 16),
    "alice:@\r\r\nbob:@\n",
    "u:@\r\r\nbob:@\n",
    "u:@\r\nbob:@\r\r\nc:h\r\r\r\n",
    "x:" + fill,
    "x:" + fill.substr(1),
    "x:" + fill.substr(2) + "\r",
    "x:" + fill.substr(1) + "\r\n",
    "x:" + fill.substr(2) + "\r\r\n",
    "x:" + fill.substr(1) + "\r\r\n",
    "x:" + fill + "u:@\n",
    "x:" + fill.substr(1) + "\ru:@\n",
    "u:@\nx:" + fill.substr(3) + ":\n",
    std::string("x:h\0", 4) + fill + "\nu:@\n",
    "a::b:\n::u:@\n",
};

TEST(RoundTrip, FilesThatWentWrongBefore)
{
    for (const std::string& seed : seeds)
        check_round_trips(with_hashes(seed), "seed " + std::to_string(&seed - seeds));
}

// Lines of the pieces below, some padded to lengths about one read.
std::string random_file(std::mt19937& random)
{
    const std::string names[] = {"u", "bob", "a\r", "\ru", "", "u\r"};
    const std::string values[] = {"@",    "xyuNy8emuSWDc", "\r", "h\r",
                                  "\r\r", "h\rh",          "",   std::string("h\0z", 3)};
    const std::string middles[] = {":", ":", ":", "::"};
    const std::string tails[] = {"", "", "", ":", ":x"};
    const std::string ends[] = {"\n", "\n", "\r\n", "\r\r\n", "\r", "\n\n"};
    const auto pick = [&random](const auto& table) -> const std::string& {
        return table[random() % std::size(table)];
    };
    std::string file;
    for (std::size_t lines = 1 + random() % 4; lines > 0; --lines) {
        std::string value = pick(values);
        if (random() % 4 == 0)
            value.insert(0, 5119 - 6 - random() % 8, 'h');
        file += pick(names) + pick(middles) + value + pick(tails);
        if (lines > 1 || random() % 2 == 0)
            file += pick(ends);
    }
    return file;
}

TEST(RoundTrip, RandomFiles)
{
    // A fixed seed, so that a failure can be run again.
    std::mt19937 random(20270103);  // NOLINT(cert-msc32-c,cert-msc51-cpp)
    for (int round = 0; round < 150; ++round)
        check_round_trips(with_hashes(random_file(random)), "round " + std::to_string(round));
}

}  // namespace
