#pragma once

// The interpreter's own front end, regina, run beside the runner on the same
// script: what the interpreter writes itself (trace lines, error messages)
// differs between its releases, so the tests take it from regina here
// rather than spelling it out.

#include "process.h"

#include <map>
#include <string>
#include <vector>

// The path of regina along PATH, or "" when it is not installed.
[[nodiscard]] const std::string& regina_path();

// Why regina cannot load the function library regutil that ships with it
// here, or "" when it can.
[[nodiscard]] const std::string& why_regutil_cannot_be_loaded();

// A run of a script in a scratch directory of its own: what it wrote, and
// each file left in the directory, the script included, by its path in the
// directory (a directory's ends in "/" and holds "").
struct ScriptRun {
    Outcome outcome;
    std::map<std::string, std::string> files;
};

// Runs program with "./name" and args in a fresh scratch directory that
// holds the script text as name, with the standard descriptor closed (0, 1
// or 2) shut, none when it is -1; the directory's path reads "@" in both
// output streams, so that runs in two directories compare.
[[nodiscard]] ScriptRun run_script_copy(const std::string& program, const std::string& name,
                                        const std::string& text,
                                        const std::vector<std::string>& args = {}, int closed = -1);
