#pragma once

// Returns 1 when the open file in_fd and the file at path are one regular
// file (same device and inode, links followed), 0 when they are not or path
// does not exist, and -1 with errno when in_fd cannot be examined.
[[nodiscard]] int input_is_output(int in_fd, const char* path);
