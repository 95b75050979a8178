#pragma once

// Interruption of the runner: SIGINT, and SIGTERM in place of the console's
// break signal.

// Writes "argv0: *** [SIGINT] ***" (or [SIGTERM] for any other signal) to
// standard error through write(2) and exits with status 3.
[[noreturn]] void signal_handler(int sig);

// Installs signal_handler for SIGINT and SIGTERM. Reports a refusal and
// returns false.
[[nodiscard]] bool install_signal_handlers();

// Ends the run as an interruption by SIGINT after an abnormal end of the
// script: blocks SIGINT and SIGTERM for the rest of the run, writes the line
// of signal_handler for SIGINT and returns 3, the status for main to exit
// with, so that the libraries the script used do their work at exit as after
// any other end.
[[nodiscard]] int end_as_interrupted();
