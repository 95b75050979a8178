#pragma once

// Test helpers: the line-end rule said byte by byte, to check the block-wise
// code against, inputs made to hit it hard, and where two outputs part.

#include <algorithm>
#include <cstddef>
#include <random>
#include <string>
#include <string_view>

// Returns in with every CR that is immediately followed by LF removed.
[[nodiscard]] inline std::string plain_rule(std::string_view in)
{
    std::string out;
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '\r' || i + 1 == in.size() || in[i + 1] != '\n')
            out += in[i];
    }
    return out;
}

// Returns size bytes drawn mostly from CR and LF, with NUL, Ctrl-Z, a high
// byte and a letter among them, so that runs of CRs and every pairing occur.
[[nodiscard]] inline std::string cr_heavy_bytes(std::mt19937& rng, size_t size)
{
    static constexpr char alphabet[] = {'\r', '\r', '\r', '\n', '\n', 'a', '\0', '\x1a', '\xff'};
    std::uniform_int_distribution<size_t> pick(0, sizeof alphabet - 1);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = alphabet[pick(rng)];
    return bytes;
}

// The offset at which two byte strings first differ, or npos when they are
// equal: a failure message that shows it stays short where printing strings
// of megabytes would not.
[[nodiscard]] inline size_t first_difference(std::string_view a, std::string_view b)
{
    const auto [in_a, in_b] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    if (in_a == a.end() && in_b == b.end())
        return std::string_view::npos;
    return static_cast<size_t>(in_a - a.begin());
}
