// The signal set-up the programs share: how the interruption handlers of
// acctedit and scriptexec are installed and write their one line, and the
// signals a writing program ignores.

#pragma once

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

// Sets signal to be ignored, so that what it would have ended fails as a
// call instead: SIGXFSZ makes a write past the file-size limit fail with
// EFBIG, SIGPIPE a write to a pipe nobody reads fail with EPIPE; the program
// then reports it and ends with its own status. Reports a refusal as
// "sigaction: REASON" and returns false, errno kept.
[[nodiscard]] bool ignore_signal(int signal);
