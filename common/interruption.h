// The kit's one interruption handler, for SIGINT and SIGTERM, and the signal
// set-up the programs share.
//
// What SIGINT and SIGTERM do, in the order of a run:
// - acctedit: from the start of the run the handler ends it with
//   "acctedit: terminated by SIGINT" (or SIGTERM) and status 3, removing
//   "passwd.tmp" first while the run holds that name. Once the new file is
//   complete, or the run has failed, both are ignored, so that the rename or
//   the removal of the temporary file is carried through.
// - scriptexec, before the script runs: the handler ends the run with
//   "scriptexec: *** [SIGINT] ***" (or [SIGTERM]) and status 3.
// - scriptexec, while the interpreter runs the script: the interpreter's own
//   handlers, installed at the runner's first call to it, raise HALT in the
//   script, which may trap it; untrapped, it is an abnormal end. The relay of
//   interpreter_signals.cpp stands in front of them and notes each signal.
// - scriptexec, after the script's last clause: the termination exit, and
//   rexx_start again once the interpreter has returned, put back the
//   dispositions the run started with, so that a signal from then on reaches
//   the handler, what the script wrote being flushed before its line. A
//   signal that the relay noted and the interpreter never acted on is raised
//   again then, and ends the run the same way.
// - scriptexec, after an abnormal end (a REXX error, a halt, exit 255): the
//   run blocks both signals, writes the handler's SIGINT line and returns 3
//   from main (end_as_interrupted), so that the libraries the script used
//   finish their work at exit undisturbed.

#pragma once

#include <csignal>

// What the handler does for one program: the line it writes after the
// program's name for each signal, and the file it removes first while the
// run holds its name, which is while *name_held is nonzero (null: none).
struct Interruption {
    const char* sigint_line;
    const char* sigterm_line;
    const char* held_file;
    const volatile std::sig_atomic_t* name_held;
};

// Installs the kit's handler for SIGINT and SIGTERM, to do what interruption
// says and then _exit with status 3, using only async-signal-safe calls: the
// main flow may be inside a stream operation, so the streams are left alone
// and _exit drops their buffers. Installed once, before any signal can reach
// it. Reports a refusal as "sigaction: REASON" and returns false.
[[nodiscard]] bool install_interruption_handler(const Interruption& interruption);

// Sets handler (or SIG_IGN, SIG_DFL) as the action of both SIGINT and
// SIGTERM, each blocked while the handler of either runs, so that a second
// signal waits until the first one's line is written. Reports a refusal as
// "sigaction: REASON" and returns false, errno kept; a signal already set
// stays set then.
[[nodiscard]] bool set_interruption_action(void (*handler)(int));

// Ends the run as an interruption by SIGINT without a signal, after
// install_interruption_handler: blocks SIGINT and SIGTERM for the rest of
// the run, writes the handler's SIGINT line and returns 3, the status for
// main to exit with, so that the program's libraries do their work at exit
// as after any other end.
[[nodiscard]] int end_as_interrupted();

// Sets signal to be ignored, so that what it would have ended fails as a
// call instead: SIGXFSZ makes a write past the file-size limit fail with
// EFBIG, SIGPIPE a write to a pipe nobody reads fail with EPIPE; the program
// then reports it and ends with its own status. Reports a refusal as
// "sigaction: REASON" and returns false, errno kept.
[[nodiscard]] bool ignore_signal(int signal);
