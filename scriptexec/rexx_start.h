#pragma once

// Running one REXX script through the interpreter's SAA programming interface.

// The RunStatus of a script that ended abnormally: a REXX error, or the
// return code 255. It is the number of SIGINT, as in a wait status.
constexpr int abnormal_end = 2;

// Runs the script vector[0] with the arguments vector[1] to vector[count - 1],
// each passed as its own string of its exact length. Returns 0 with *status
// set to the RunStatus (return code times 256, or abnormal_end); returns -1
// with errno set and *status untouched when the script cannot be run
// (ENOEXEC), its argument list cannot be allocated (ENOMEM) or the handlers
// cannot be installed again after the run (errno of sigaction). Leaves
// signal_handler installed for SIGINT and SIGTERM whenever the interpreter
// has been called.
[[nodiscard]] int rexx_start(int count, char* const vector[], int* status);
