#pragma once

// Interruption of the runner: SIGINT, and SIGTERM in place of the console's
// break signal.

// Writes "argv0: *** [SIGINT] ***" (or [SIGTERM] for any other signal) to
// standard error through write(2) and exits with status 3.
[[noreturn]] void signal_handler(int sig);

// Installs signal_handler for SIGINT and SIGTERM. Reports a refusal and
// returns false.
[[nodiscard]] bool install_signal_handlers();

// Ends the run as an interruption by SIGINT: raises it, so that the handler
// installed for it reports and exits, and calls signal_handler itself should
// the signal be blocked and raise return.
[[noreturn]] void end_as_interrupted();
