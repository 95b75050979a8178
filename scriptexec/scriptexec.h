// scriptexec's run, for its main and the tests that run scripts in-process.

#pragma once

#include "interruption.h"

// What the interruption handler writes for scriptexec; it holds no file.
inline constexpr Interruption scriptexec_interruption = {": *** [SIGINT] ***\n",
                                                         ": *** [SIGTERM] ***\n", nullptr, nullptr};

// The whole run of scriptexec on its command line, as main gives it: returns
// the exit status.
[[nodiscard]] int run_scriptexec(int argc, char** argv);
