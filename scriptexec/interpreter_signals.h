// The signal dispositions that the interpreter changes, and how the runner
// takes them back: the interpreter installs handlers of its own for SIGHUP,
// SIGINT and SIGTERM, which raise HALT in the script, and sets SIGPIPE to its
// default after a host command; it leaves all four so when it returns. What
// SIGINT and SIGTERM do in each part of a run is told in order at the top of
// common/interruption.h.

#pragma once

#include <rexxsaa.h>

// Remembers the dispositions of the four, to be put back. Reports a refusal
// as "sigaction: REASON" and returns false, errno kept.
[[nodiscard]] bool save_dispositions();

// Puts back the dispositions that save_dispositions remembered. Returns
// false, errno kept, when the system refuses one; the rest are still put back.
[[nodiscard]] bool restore_dispositions();

// Registers the runner's system exits with the interpreter; returns true when
// they are registered, by this call or an earlier one.
[[nodiscard]] bool register_system_exits();

// The exit list for a script's run. Before the script's first clause, a relay
// goes in front of each of the interpreter's handlers and notes the signals
// they take. After its last clause, before the interpreter releases the
// script's variables, standard output is flushed and the dispositions are
// put back, so that a signal in the wind-up is not lost.
[[nodiscard]] PRXSYSEXIT script_exits();

// Returns the signal that the interpreter took during the last script and
// never acted on, because it came after the interpreter's last look for one;
// 0 when there is none. Finding out runs a script of one clause, and only
// when a signal came at all.
[[nodiscard]] int signal_left_pending();
