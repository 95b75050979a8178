/*
 * Runs salt drawing, hashing and checking against the system's crypt. Fresh hashes have random
 * salts, so they are tested by their form and by checking them again, while the table holds fixed
 * stored values with known answers. Its later rows are values that must match no password.
 */
#include "hash.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

TEST(DrawSalt, CoversTheWholeAlphabetAndNothingElse)
{
    // One set for each salt position, so that a character missing at one is not hidden by the
    // other.
    std::set<char> seen[2];
    for (int i = 0; i < 2000; ++i) {
        char salt[3];
        ASSERT_TRUE(draw_salt(salt));
        ASSERT_EQ(salt[2], '\0');
        for (int k = 0; k < 2; ++k) {
            ASSERT_NE(salt_alphabet.find(salt[k]), std::string_view::npos);
            seen[k].insert(salt[k]);
        }
    }
    // Missing one character in 2000 even draws is less likely than 1 in 10^12.
    EXPECT_EQ(seen[0].size(), 64U);
    EXPECT_EQ(seen[1].size(), 64U);
}

TEST(HashNewPassword, WritesATraditionalHashThatVerifies)
{
    std::string hash;
    ASSERT_TRUE(hash_new_password("secret", hash));
    ASSERT_EQ(hash.size(), 13U);
    EXPECT_EQ(hash.find_first_not_of(salt_alphabet), std::string::npos);
    EXPECT_TRUE(password_matches("secret", hash.c_str()));
    EXPECT_FALSE(password_matches("Secret", hash.c_str()));
}

struct MatchCase {
    const char* name;
    const char* password;
    const char* stored;
    bool matches;
};

// GoogleTest calls this to show a row in its messages, here by name.
void PrintTo(const MatchCase& row, std::ostream* os)
{
    *os << row.name;
}

class PasswordMatches : public testing::TestWithParam<MatchCase> {};

TEST_P(PasswordMatches, UsesTheStoredHashAsSalt)
{
    EXPECT_EQ(password_matches(GetParam().password, GetParam().stored), GetParam().matches);
}

// "password123" matches because the stored value is 13 characters of the salt alphabet, so only
// "password" is hashed. The "$5$" value contains '$', which that alphabet lacks, so its password
// is used whole.
const MatchCase match_cases[] = {
    {"right", "secret", "abNANd1rDfiNc", true},
    {"wrong", "secreT", "abNANd1rDfiNc", false},
    {"first_eight_characters_count", "password123", "pwYf3wMZWxWvY", true},
    {"other_scheme_verified", "x", "$5$saltsalt$hcyDOxdIg0p3xyqtpHh/v8Ph.am06tQaovp1KpEklb7", true},
    {"locked_star", "x", "*", false},
    {"refusal_token_itself", "x", "*0", false},
    {"disabled_bangs", "x", "!!", false},
    {"one_character", "x", "a", false},
};

// The row names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, PasswordMatches, testing::ValuesIn(match_cases),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
