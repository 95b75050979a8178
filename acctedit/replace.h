#pragma once

// The safe replacement of "passwd": the temporary file "passwd.tmp" beside
// it, the lock that keeps runs in one directory apart, and the handling of
// interruptions while the temporary file exists. Every step reports its own
// failure, with perror where a system call failed, and returns false.

// Installs the handler that ends the run on SIGINT and SIGTERM with status 3,
// removing "passwd.tmp" if this run holds it, and ignores SIGXFSZ and SIGPIPE,
// so that a file-size limit or a gone reader fails a write instead of killing
// the run half-way. Reports a refusal ("sigaction: REASON").
[[nodiscard]] bool install_interruption_handlers();

// Locks the current directory and sets dir to it (it also syncs the rename);
// a file system that cannot lock is gone on without. While others hold the
// lock it waits for as long as "passwd" keeps being replaced, as each run
// that finishes replaces it, and ten seconds past the last replacement seen.
// A failure to look at "passwd" meanwhile is reported as "passwd: REASON".
// On failure, reported, dir is -1.
[[nodiscard]] bool lock_directory(int& dir);

// Creates "passwd.tmp" afresh, mode 0600, and sets fd to it: whatever stands
// under that name, a link included, is removed first and never written
// through. Reports a failure as "passwd.tmp: REASON"; fd is then -1.
[[nodiscard]] bool create_temp_file(int& fd);

// Puts the new file in place, owner kept and mode 0400, synced, renamed over
// "passwd" in one step, or removes "passwd.tmp" when any of that fails; then
// closes temp, passwd and dir, releasing the lock. Returns true when "passwd"
// holds the new contents, even if the directory's sync failed after.
[[nodiscard]] bool replace_password_file(int temp, int passwd, int dir);

// Throws the temporary file away, ending a run that failed after it took the
// lock: removes "passwd.tmp" if this run holds it, and closes temp, passwd
// and dir (any may be -1). A failed removal is reported.
void discard_temp_file(int temp, int passwd, int dir);
