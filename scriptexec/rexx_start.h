// Running one REXX script through the interpreter's SAA programming interface.

#pragma once

#include <optional>

// The RunStatus of a script that ended abnormally: a REXX error, or the
// return code 255. It is the number of SIGINT, as in a wait status.
constexpr int abnormal_end = 2;

// Runs the script vector[0] with the arguments vector[1] to vector[count - 1],
// each a string of its exact length, host commands going to the shell.
// Returns the RunStatus: the return code times 256, or abnormal_end, which a
// script that cannot be found or read is, reported first as its error 3.
// Returns nullopt, having said why, when the script cannot be run: a
// directory, more than 32 arguments, no memory, or a refusal of the
// interpreter or of sigaction. A signal the interpreter takes too late to act
// on takes its effect once it has returned.
[[nodiscard]] std::optional<int> rexx_start(int count, char* const vector[]);
