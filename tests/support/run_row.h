#pragma once

// One row of an end-to-end table: a run of a built program in a fresh scratch
// directory, and everything the run must show. A field left out means empty
// output, status 0 and no file, so every row checks every stream.

#include "rows.h"

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Its fields stand in the order a row reads, not in the order that packs best.
// The empty braces are not redundant: without them the compilers warn of
// every field a row leaves out (-Wmissing-field-initializers).
// NOLINTBEGIN(readability-redundant-member-init)
struct RunRow {  // NOLINT(clang-analyzer-optin.performance.Padding)
    const char* name;
    std::vector<std::string> args{};      // after the program's name
    std::string input{};                  // standard input, then closed
    std::optional<std::string> before{};  // the table's file before the run, or none
    mode_t before_mode = 0644;
    std::string out{};                   // standard output, exactly
    std::string err{};                   // standard error, exactly
    int status = 0;                      // exit status
    std::optional<std::string> after{};  // the file after the run; none: exactly as before
    mode_t mode = 0644;                  // its permission bits, when after is given
    const char* argv0 = nullptr;         // the name the program is started under, if not its path
};
// NOLINTEND(readability-redundant-member-init)

// A failing row is shown by its name.
using rows::PrintTo;

// Whether the file a run left holds what its row expects. Tables whose files
// hold values that differ from run to run (a fresh hash) give their own.
using FileMatch = bool (*)(std::string_view actual, std::string_view expected);

[[nodiscard]] bool same_bytes(std::string_view actual, std::string_view expected);

// Runs program as row says in a fresh scratch directory whose one file, if
// any, is called file_name, and checks standard output, standard error, the
// exit status, that file's bytes and mode, and that the run left no other
// file in the directory.
void check_run(const std::string& program, const RunRow& row, const std::string& file_name = {},
               FileMatch match = same_bytes);
