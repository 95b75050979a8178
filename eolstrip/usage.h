#pragma once

// Writes the usage text, naming the program prog as it was called, to
// standard output. Returns 1, the exit status of a wrong command line.
[[nodiscard]] int Usage(const char* prog);
