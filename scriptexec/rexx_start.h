#pragma once

// Running one REXX script through the interpreter's SAA programming interface.

// The RunStatus of a script that ended abnormally: a REXX error, or the
// return code 255. It is the number of SIGINT, as in a wait status.
constexpr int abnormal_end = 2;

// Runs the script vector[0] with the arguments vector[1] to vector[count - 1],
// each passed as its own string of its exact length, host commands going to
// the interpreter's system environment (the shell). Returns true with status
// set to the RunStatus (return code times 256, or abnormal_end). A script the
// interpreter cannot find or read is an abnormal end, reported first as
// "argv0: NAME: error 3: ..." on standard error.
//
// Returns false with status untouched, having reported why, when the script
// cannot be run: more than 32 arguments, which the interpreter does not take
// ("argv0: NAME: at most 32 arguments can be passed to a script", E2BIG), and, with
// perror, a name with a slash that names a directory
// ("NAME: Is a directory"), an argument list that cannot be allocated
// (ENOMEM), a script the interpreter refuses (ENOEXEC), or dispositions that
// cannot be put back ("sigaction: ...").
//
// The interpreter installs handlers of its own for SIGHUP, SIGINT and SIGTERM
// and sets SIGPIPE to its default after a host command. From the end of the
// script's last clause on, before the interpreter winds up, standard output
// is flushed and the four get back the dispositions they had when rexx_start
// was called, so that a signal in the wind-up is not lost. A signal that the
// interpreter took too late in the script to act on is raised again once the
// interpreter has returned, so that it takes the same effect.
[[nodiscard]] bool rexx_start(int count, char* const vector[], int& status);
