#pragma once

// The safe replacement of "passwd": the temporary file "passwd.tmp" beside
// it, the lock that keeps runs in one directory apart, and the handling of
// interruptions while the temporary file exists. Every step reports its own
// failure, with perror where a system call failed, and returns false.

// The temporary file, which the pass writes and whose name its failures carry.
inline constexpr const char* temp_name = "passwd.tmp";

// Installs the handler that ends the run on SIGINT and SIGTERM: it removes
// "passwd.tmp" if this run holds it, writes "<argv0>: terminated by <signal>"
// and exits with status 3. Sets SIGXFSZ to be ignored, so that a write past
// a file-size limit fails with EFBIG instead of killing the run with a part
// of the file left behind, and SIGPIPE, so that a message to a standard
// error nobody reads any more is lost instead of killing the run half-way.
// Reports a refusal ("sigaction: REASON").
[[nodiscard]] bool install_interruption_handlers();

// Takes an exclusive lock on the current directory, waiting up to ten
// seconds while another process holds it, and sets dir to the open
// directory, which also syncs the rename later. Where the file system cannot
// lock (ENOLCK, EOPNOTSUPP) the run goes on without the lock. A lock still
// held after ten seconds is reported as "<argv0>: directory '.' locked by
// another process for 10 seconds - aborted", any other failure, a directory
// this run may not read included, as ".: REASON"; dir is then -1.
[[nodiscard]] bool lock_directory(int& dir);

// Creates "passwd.tmp" afresh, mode 0600, and sets fd to it: whatever stands
// under that name, a link included, is removed first and never written
// through. Reports a failure as "passwd.tmp: REASON"; fd is then -1.
[[nodiscard]] bool create_temp_file(int& fd);

// Puts the complete new file in place, ending a run that took the lock: it
// gives the temporary file the owner (and where it may, the group) of the
// open password file passwd and mode 0400, makes it durable, renames it over
// "passwd" in one step and syncs the directory; when any of that fails it
// removes "passwd.tmp" instead. SIGINT and SIGTERM are ignored from the point
// where the old file is given up. Closes temp, passwd and dir (closing dir
// releases the lock); the old file is closed only after the rename, so that
// the rename does not have to free its pages. Returns true when "passwd"
// holds the new contents. A failed sync of the directory after the rename is
// reported but does not change that answer.
[[nodiscard]] bool replace_password_file(int temp, int passwd, int dir);

// Throws the temporary file away, ending a run that failed after it took the
// lock: removes "passwd.tmp" if this run holds it, and closes temp, passwd
// and dir (any may be -1). A failed removal is reported.
void discard_temp_file(int temp, int passwd, int dir);
