#pragma once

// The operation chosen on the command line; none when the command line is
// wrong and the usage text is due.
enum class UpdateMode { none, add, remove, change };

// Returns the operation whose name argv[1] equals or begins ("-add",
// "-remove", "-passwd", tried in that order), provided argc is exactly the
// count that operation takes (4, 4 and 5); none otherwise.
[[nodiscard]] UpdateMode choose_mode(int argc, const char* const* argv);
