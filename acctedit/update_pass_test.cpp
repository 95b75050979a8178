/*
 * Runs update_pass over a generated file of 60001 entries and compares the whole output with what
 * a change, a removal and an addition should leave. mixed_file builds the input and its normal
 * form side by side, and pass_over feeds the input through memory streams. Each test then edits
 * the normal form with plain string operations to get its expectation, so a lost, repeated or
 * reordered entry fails it as well.
 */
#include "update_pass.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr const char* alice_hash = "abNANd1rDfiNc";  // crypt("secret", "ab")

// Runs the pass over input in memory streams; returns what it wrote.
std::string pass_over(std::string input, const UpdateRequest& request, int& status)
{
    // The stream reads input's own bytes, so input has to outlive it.
    std::FILE* in = fmemopen(input.data(), input.size(), "r");
    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&buffer, &size);
    if (in == nullptr || out == nullptr) {
        ADD_FAILURE() << "no memory stream";
        return {};
    }
    status = update_pass(in, out, request);
    (void)std::fclose(in);
    (void)std::fclose(out);
    // buffer and size are settled only once the stream is flushed or closed, so the copy comes
    // after fclose; the memory is then the caller's to free.
    std::string written(buffer, size);
    std::free(buffer);
    return written;
}

// Many entries across many blocks, every seventh in a lenient form, with
// alice in the middle; returns the input and, through normal, what it
// reads back as.
std::string mixed_file(std::string& normal)
{
    std::string input;
    for (int i = 0; i < 60000; ++i) {
        const std::string name = "user" + std::to_string(i);
        if (i == 30000) {
            input += std::string("alice:") + alice_hash + "\n";
            normal += std::string("alice:") + alice_hash + "\n";
        }
        // For i = 7 the input gets "::user7::h7:" with a CR LF and normal gets "user7:h7" with a
        // newline; for i = 8 both get "user8:h8".
        input += i % 7 == 0 ? "::" + name + "::h" + std::to_string(i) + ":\r\n"
                            : name + ":h" + std::to_string(i) + "\n";
        normal += name + ":h" + std::to_string(i) + "\n";
    }
    return input;
}

TEST(UpdatePass, ChangesOneEntryOfALargeFileAndCopiesTheRest)
{
    std::string normal;
    const std::string input = mixed_file(normal);
    int status = 0;
    const std::string written =
        pass_over(input, {UpdateMode::change, "alice", "secret", "newhash012345"}, status);
    EXPECT_EQ(status, 1);
    // The other names start with "user" and their hashes with "h", so this finds alice's entry
    // alone.
    const std::size_t at = normal.find("alice:");
    EXPECT_EQ(written, normal.substr(0, at) + "alice:newhash012345\n" +
                           normal.substr(normal.find('\n', at) + 1));
}

TEST(UpdatePass, RemovesOneEntryOfALargeFile)
{
    std::string normal;
    const std::string input = mixed_file(normal);
    int status = 0;
    const std::string written =
        pass_over(input, {UpdateMode::remove, "alice", "secret", {}}, status);
    EXPECT_EQ(status, 1);
    const std::size_t at = normal.find("alice:");
    // The cut runs through the entry's newline, so no blank line is left behind.
    EXPECT_EQ(written, normal.substr(0, at) + normal.substr(normal.find('\n', at) + 1));
}

TEST(UpdatePass, AddAppendsAfterTheLastEntry)
{
    std::string normal;
    const std::string input = mixed_file(normal);
    int status = 0;
    const std::string written =
        pass_over(input, {UpdateMode::add, "zed", "pw", "newhash012345"}, status);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(written, normal + "zed:newhash012345\n");
}

}  // namespace
