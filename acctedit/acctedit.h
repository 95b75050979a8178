// acctedit's run, for its main and the benchmark that picks the scan.

#pragma once

#include "password_line.h"

// The whole run of acctedit on its command line, as main gives it: returns
// the exit status. scan finds the normal lines of the file; null takes the
// fastest that this machine runs.
[[nodiscard]] int run_acctedit(int argc, char** argv, NormalLineScan scan);
