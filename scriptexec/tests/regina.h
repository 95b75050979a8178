#pragma once

// The interpreter's own front end, regina, run beside the runner on the same
// script: what the interpreter writes itself (trace lines, error messages)
// differs between its releases, so the tests take it from regina here
// rather than spelling it out.

#include "process.h"

#include <string>
#include <vector>

// The path of regina along PATH, or "" when it is not installed.
[[nodiscard]] const std::string& regina_path();

// Runs program with "./name" and args in a fresh scratch directory that
// holds the script text as name; the directory's path reads "@" in both
// output streams, so that runs in two directories compare.
[[nodiscard]] Outcome run_script_copy(const std::string& program, const std::string& name,
                                      const std::string& text,
                                      const std::vector<std::string>& args = {});
