#pragma once

// Opens /dev/null on each of the descriptors 0, 1 and 2 that is closed, so
// that no file the program opens later takes the number of a standard stream
// and receives what is written to that stream. Each stand-in is open for
// reading only: a read gives the end of the input and a write fails with
// EBADF, as on the closed descriptor, so that nothing written to a closed
// stream passes for written. Reports a failure as "/dev/null: REASON" and
// returns false; the program cannot run safely then.
[[nodiscard]] bool open_standard_descriptors();

// The same, telling in opened[fd] whether it opened a stand-in on fd.
[[nodiscard]] bool open_standard_descriptors(bool (&opened)[3]);
