#pragma once

#include <cstdio>

// Ends a run that got past the command-line checks, on every path: with
// status 1 it makes temp durable, gives it the owner and group of passwd and
// mode 0400, and renames it over "passwd" in one step; otherwise, and when
// any of that fails, it removes "passwd.tmp". Closes both streams (either may
// be null) and ignores SIGINT and SIGTERM from the point where the old file
// is given up. Returns 1 when "passwd" holds the new contents, -1 otherwise,
// every failure reported with perror.
[[nodiscard]] int replace_password_file(int status, std::FILE* temp, std::FILE* passwd);
