#pragma once

// What the interruption handlers of acctedit and scriptexec share: how they
// are installed and how they write their one line.

// Sets handler (or SIG_IGN, SIG_DFL) as the action of both SIGINT and
// SIGTERM, each blocked while the handler of either runs, so that a second
// signal waits until the first one's line is written. Reports a refusal as
// "sigaction: REASON" and returns false, errno kept; a signal already set
// stays set then.
[[nodiscard]] bool set_interruption_action(void (*handler)(int));

// Writes argv0 and then text to standard error with write(2) alone, as far
// as the descriptor takes it, so that a signal handler may call it while the
// main flow is inside a stream operation.
void write_signal_message(const char* text);
