/*
 * Checks the drawing of salts, the hashing of new passwords and the matching of a password against
 * a stored hash. What hash_new_password writes is compared with no fixed string but fed back to
 * password_matches. The table of fixed hashes at the end tests password_matches by itself, so that
 * the two cannot pass merely by sharing a mistake.
 */
#include "hash.h"

#include "rows.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using rows::PrintTo;

TEST(DrawSalt, CoversTheWholeAlphabetAndNothingElse)
{
    // One set for each position, so that a character missing from one is not hidden by its turning
    // up in the other.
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
    char hash[hash_size + 1];
    ASSERT_TRUE(hash_new_password("secret", hash));
    const std::string_view value(hash);
    ASSERT_EQ(value.size(), hash_size);
    EXPECT_EQ(value.find_first_not_of(salt_alphabet), std::string::npos);
    EXPECT_TRUE(password_matches("secret", hash));
    EXPECT_FALSE(password_matches("Secret", hash));
}

TEST(HashNewPassword, TakesAPasswordOfAnyLengthByItsFirstEightCharacters)
{
    // crypt itself refuses a password of 512 bytes or more.
    const std::string long_password = "abcdefgh" + std::string(600, 'x');
    char hash[hash_size + 1];
    ASSERT_TRUE(hash_new_password(long_password.c_str(), hash));
    EXPECT_TRUE(password_matches("abcdefgh", hash));
    EXPECT_TRUE(password_matches(long_password.c_str(), hash));
    // Seven characters must fail, which shows that the eighth still counts.
    EXPECT_FALSE(password_matches("abcdefg", hash));
}

struct MatchCase {
    const char* name;
    std::string password;
    const char* stored;
    bool matches;
};

class PasswordMatches : public testing::TestWithParam<MatchCase> {};

TEST_P(PasswordMatches, UsesTheStoredHashAsSalt)
{
    EXPECT_EQ(password_matches(GetParam().password.c_str(), GetParam().stored), GetParam().matches);
}

// In the long rows the eighth character decides: "passwor" and its z's have z where the hashed
// password has d. The last four stored values are no usable hashes and must not match, not even
// "*0", which crypt can return as a refusal.
const MatchCase match_cases[] = {
    {"right", "secret", "abNANd1rDfiNc", true},
    {"wrong", "secreT", "abNANd1rDfiNc", false},
    {"first_eight_characters_count", "password123", "pwYf3wMZWxWvY", true},
    {"long_password_first_eight_count", "password" + std::string(600, 'z'), "pwYf3wMZWxWvY", true},
    {"long_password_wrong_start", "passwor" + std::string(600, 'z'), "pwYf3wMZWxWvY", false},
    {"other_scheme_verified", "x", "$5$saltsalt$hcyDOxdIg0p3xyqtpHh/v8Ph.am06tQaovp1KpEklb7", true},
    // Other schemes take the whole password, which crypt refuses from 512 bytes on.
    {"other_scheme_long_password_refused", std::string(600, 'x'),
     "$5$saltsalt$hcyDOxdIg0p3xyqtpHh/v8Ph.am06tQaovp1KpEklb7", false},
    {"locked_star", "x", "*", false},
    {"refusal_token_itself", "x", "*0", false},
    {"disabled_bangs", "x", "!!", false},
    {"one_character", "x", "a", false},
};

INSTANTIATE_ROWS(PasswordMatches, match_cases);

}  // namespace
