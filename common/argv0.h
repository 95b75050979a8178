// The program name in messages, and the one writer of "PROG: text" lines.

#pragma once

// The name a program calls itself in its messages: the part of a command
// path after its last backslash; without a backslash, after its last slash;
// without either, after its last colon; otherwise the path whole. The
// separators are tried in that order, not by position, so that a path from a
// drive-letter system keeps working wherever the program was started from.
// Returns a pointer into path; path must not be null.
[[nodiscard]] const char* program_name(const char* path);

// The program name of this run, set by main before anything else happens.
extern const char* argv0;

// Writes argv0, ": ", the message formatted from format and its arguments, and
// a newline to standard error, then flushes it: each program's own messages.
[[gnu::format(printf, 1, 2)]] void log(const char* format, ...);
