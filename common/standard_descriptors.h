// Stand-ins for closed standard descriptors.

#pragma once

// Opens /dev/null, read-only and closed on exec, on each closed descriptor of
// 0, 1 and 2, so that no file of the program takes a standard stream's
// number, a write there still fails as on the closed one, and a program it
// starts finds the stream closed. Returns false after "/dev/null: REASON";
// the program cannot run safely then.
[[nodiscard]] bool open_standard_descriptors();

// The same, telling in opened[fd] whether it opened a stand-in on fd.
[[nodiscard]] bool open_standard_descriptors(bool (&opened)[3]);
