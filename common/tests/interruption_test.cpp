// Unit tests of the kit's interruption handler: the line of each signal, the
// held file removed only while its name is held, and the end of a run as an
// interruption with both signals kept off for the rest of it.

#include "argv0.h"
#include "interruption.h"

#include "rows.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>

namespace {

using rows::PrintTo;

volatile std::sig_atomic_t name_held = 0;

enum class Held { no_file, released, held };

// In a child: installs the handler with a file at path, held as held says,
// and raises sig, which is to end the child.
void install_and_raise(const std::string& path, Held held, int sig)
{
    argv0 = "unit";
    write_file(path, "");
    name_held = held == Held::held ? 1 : 0;
    const bool gives_file = held != Held::no_file;
    const Interruption interruption = {": line of SIGINT\n", ": line of SIGTERM\n",
                                       gives_file ? path.c_str() : nullptr,
                                       gives_file ? &name_held : nullptr};
    if (!install_interruption_handler(interruption))
        std::_Exit(2);
    (void)std::raise(sig);
    std::_Exit(0);
}

struct HandlerCase {
    const char* name;
    int sig;
    Held held;
    const char* err;  // a pattern for standard error
    bool file_left;
};

class InterruptionHandlerDeathTest : public testing::TestWithParam<HandlerCase> {};

TEST_P(InterruptionHandlerDeathTest, WritesItsLineAndEndsWithStatus3)
{
    const HandlerCase& row = GetParam();
    const ScratchDir dir;
    const std::string path = dir.file("held.tmp");
    EXPECT_EXIT(install_and_raise(path, row.held, row.sig), testing::ExitedWithCode(3), row.err);
    EXPECT_EQ(file_exists(path), row.file_left);
}

const HandlerCase handler_cases[] = {
    {"sigint_removes_the_held_file", SIGINT, Held::held, "^unit: line of SIGINT\n$", false},
    {"sigterm_writes_its_own_line", SIGTERM, Held::held, "^unit: line of SIGTERM\n$", false},
    {"file_whose_name_is_released_is_left", SIGINT, Held::released, "^unit: line of SIGINT\n$",
     true},
    {"no_file_given", SIGTERM, Held::no_file, "^unit: line of SIGTERM\n$", true},
};

INSTANTIATE_ROWS(InterruptionHandlerDeathTest, handler_cases);

// In a child: ends as interrupted, then raises both signals, which must stay
// blocked, and exits with the status end_as_interrupted returned.
void end_then_raise()
{
    argv0 = "unit";
    const Interruption interruption = {": line of SIGINT\n", ": line of SIGTERM\n", nullptr,
                                       nullptr};
    if (!install_interruption_handler(interruption))
        std::_Exit(2);
    const int status = end_as_interrupted();
    (void)std::raise(SIGTERM);
    (void)std::raise(SIGINT);
    std::_Exit(status);
}

TEST(EndAsInterruptedDeathTest, WritesTheSigintLineOnceAndReturns3)
{
    EXPECT_EXIT(end_then_raise(), testing::ExitedWithCode(3), "^unit: line of SIGINT\n$");
}

}  // namespace
