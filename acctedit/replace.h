// The safe replacement of "passwd": the temporary file "passwd.tmp" beside
// it, the lock that keeps runs in one directory apart, and the handling of
// interruptions while the temporary file exists. Every step reports its own
// failure, with perror where a system call failed, and returns false.

#pragma once

#include "command_line.h"

// Installs the handler that ends the run on SIGINT and SIGTERM with status 3,
// removing "passwd.tmp" if this run holds it, and ignores SIGXFSZ and SIGPIPE,
// so that a file-size limit or a gone reader fails a write instead of killing
// the run half-way. Reports a refusal ("sigaction: REASON").
[[nodiscard]] bool install_interruption_handlers();

// The files of one run, each -1 where it is not open: the current
// directory, locked, which also syncs the rename; "passwd", which add on a
// missing file goes without; and this run's "passwd.tmp".
struct RunFiles {
    int dir = -1;
    int passwd = -1;
    int temp = -1;
};

// Locks the current directory, opens "passwd" for reading and creates
// "passwd.tmp" afresh, in that order, into files. A file system that cannot
// lock is gone on without. While others hold the lock it waits for as long
// as "passwd" keeps being replaced, as each run that finishes replaces it,
// and ten seconds past the last replacement seen. "passwd" may be missing
// when mode is add; whatever stands under "passwd.tmp", a link included, is
// removed first and never written through. Returns true when all are open;
// on failure, reported, what was opened stays in files for
// discard_temp_file.
[[nodiscard]] bool open_run_files(UpdateMode mode, RunFiles& files);

// Puts the new file in place, owner kept and mode 0400, synced, renamed over
// "passwd" in one step, or removes "passwd.tmp" when any of that fails; then
// closes every file, releasing the lock. Returns true when "passwd" holds the
// new contents, even if the directory's sync failed after.
[[nodiscard]] bool replace_password_file(RunFiles& files);

// Throws the temporary file away, ending a run that failed: removes
// "passwd.tmp" if this run holds it, and closes every file. A failed removal
// is reported.
void discard_temp_file(RunFiles& files);
