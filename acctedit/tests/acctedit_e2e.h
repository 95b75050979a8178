#pragma once

// Helpers shared by the end-to-end tests of acctedit.

#include "plain_rule.h"
#include "process.h"
#include "run_row.h"
#include "scratch.h"

#include <crypt.h>
#include <sys/types.h>

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

// Hashes of known passwords, as a file written elsewhere holds them.
inline const std::string alice_hash = "abNANd1rDfiNc";  // "secret"
inline const std::string bob_hash = "xyuNy8emuSWDc";    // "hunter2"
inline const std::string carol_hash = "pwYf3wMZWxWvY";  // "password"

// A password file of count entries of user<i> (password "hunter2") with
// "target" (password "secret") in the middle.
inline std::string large_file(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i) {
        if (i == count / 2)
            text += "target:" + alice_hash + "\n";
        text += "user" + std::to_string(i) + ":" + bob_hash + "\n";
    }
    return text;
}

// The built program run in dir with the given arguments after its name.
inline Command acctedit_in(const ScratchDir& dir, std::vector<std::string> args)
{
    Command command;
    command.argv.push_back(ACCTEDIT_PATH);
    command.argv.insert(command.argv.end(), args.begin(), args.end());
    command.dir = dir.path;
    return command;
}

// Expects a run in dir that failed with err and status 1, leaving passwd
// as before with mode and no passwd.tmp.
inline void expect_failed_unchanged(const ScratchDir& dir, const Outcome& outcome,
                                    const std::string& err, const std::string& before,
                                    mode_t mode = 0400)
{
    EXPECT_EQ(outcome.err, err);
    EXPECT_EQ(outcome.exit_code, 1);
    // Not EXPECT_EQ: the difference it shows of files of megabytes would
    // take more memory than the test has.
    const std::string after = read_file(dir.file("passwd"));
    EXPECT_TRUE(after == before) << "passwd of " << after.size() << " bytes, not " << before.size()
                                 << ", differs first at byte " << first_difference(after, before);
    EXPECT_EQ(file_mode(dir.file("passwd")), mode);
    EXPECT_FALSE(file_exists(dir.file("passwd.tmp")));
}

// True when hash is what this program writes for password: 13 characters of
// the salt alphabet that crypt verifies against password.
inline bool is_new_hash_for(std::string_view hash, const char* password)
{
    constexpr std::string_view alphabet =
        "./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    if (hash.size() != 13 || hash.find_first_not_of(alphabet) != std::string_view::npos)
        return false;
    const std::string stored(hash);
    const char* result = crypt(password, stored.c_str());
    return result != nullptr && stored == result;
}

// large_file(count) with target's entry changed to a new hash of password:
// the form matches_with_new_hash expects.
inline std::string large_file_changed(int count)
{
    const std::string before = large_file(count);
    const std::size_t at = before.find("target:");
    return before.substr(0, at) + "target:@\n" + before.substr(before.find('\n', at) + 1);
}

// True when actual is expected with its one "@" standing for a new hash of
// password (or simply equal when expected has no "@").
inline bool matches_with_new_hash(const std::string& actual, const std::string& expected,
                                  const char* password)
{
    const std::size_t at = expected.find('@');
    if (at == std::string::npos)
        return actual == expected;
    const std::string_view head(expected.data(), at);
    const std::string_view tail(expected.data() + at + 1, expected.size() - at - 1);
    const std::string_view view(actual);
    if (view.size() < head.size() + tail.size() || !view.starts_with(head) || !view.ends_with(tail))
        return false;
    return is_new_hash_for(view.substr(head.size(), view.size() - head.size() - tail.size()),
                           password);
}

// In a table row's expected passwd: a fresh hash of password, which differs
// from run to run.
inline std::string new_hash(const std::string& password)
{
    return "@{" + password + "}";
}

// Whether actual is expected with its new_hash(password), if any, standing
// for a hash that verifies password.
inline bool same_with_new_hash(std::string_view actual, std::string_view expected)
{
    const std::size_t open = expected.find("@{");
    if (open == std::string_view::npos)
        return actual == expected;
    const std::size_t close = expected.find('}', open);
    const std::string password(expected.substr(open + 2, close - open - 2));
    const std::string pattern =
        std::string(expected.substr(0, open)) + "@" + std::string(expected.substr(close + 1));
    return matches_with_new_hash(std::string(actual), pattern, password.c_str());
}
