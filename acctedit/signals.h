#pragma once

#include <csignal>

// Set while "passwd.tmp" may be this run's own file: from just before it is
// created until it has been renamed or removed. The interruption handler
// removes the file only then.
extern volatile std::sig_atomic_t temp_name_held;

// Installs the handler that ends the run on SIGINT and SIGTERM: it removes
// "passwd.tmp" if this run holds it, writes "<argv0>: terminated by <signal>"
// and exits with status 3. Reports a refusal and returns false.
[[nodiscard]] bool install_signal_handlers();

// Sets SIGINT and SIGTERM to be ignored, so that the replacement of "passwd"
// is never cut short. Reports a refusal and returns false.
[[nodiscard]] bool ignore_interruptions();
