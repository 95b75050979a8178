#pragma once

// Writes argv0, ": ", the message formatted from format and its arguments, and
// a newline to standard error, then flushes it.
[[gnu::format(printf, 1, 2)]] void log(const char* format, ...);

// Writes the three lines of the usage text, naming argv0, to standard output.
void usage();
