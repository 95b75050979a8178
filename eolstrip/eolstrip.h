// eolstrip's run, for its main and the benchmark that picks the kernel.

#pragma once

#include "strip_crlf.h"

// The whole run of eolstrip on its command line, as main gives it: returns
// the exit status. strip converts the blocks; null takes the fastest kernel
// that this machine runs.
[[nodiscard]] int run_eolstrip(int argc, char** argv, strip_function strip);
