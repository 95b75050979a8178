#pragma once

// Takes an exclusive lock on the current directory, waiting while another run
// holds it, so that runs in one directory never overlap. Returns the
// descriptor that holds the lock, or -1 when the directory cannot be opened
// or its file system cannot lock; the run then goes on without the lock.
[[nodiscard]] int lock_directory();

// Releases the lock taken by lock_directory; -1 is ignored.
void unlock_directory(int fd);
