#pragma once

// The fixture of tests that run a program under strace (under_strace in
// process.h), which skip, saying why, where strace is missing or cannot
// trace: in some containers, or under an emulator.

#include "process.h"

#include <gtest/gtest.h>

#include <string>

class StraceTest : public testing::Test {
  protected:
    void SetUp() override
    {
        const std::string strace = on_path("strace");
        if (strace.empty())
            GTEST_SKIP() << "strace is not installed (scripts/setup --checks installs it)";
        if (!strace_can_trace(strace))
            GTEST_SKIP() << "strace cannot trace here";
    }
};
