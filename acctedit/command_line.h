// acctedit's command line: the option, the usage text and the passwords taken out of sight.

#pragma once

// The operation chosen on the command line; none when the command line is
// wrong and the usage text is due.
enum class UpdateMode { none, add, remove, change };

// Returns the operation whose name argv[1] equals or begins ("-add",
// "-remove", "-passwd", tried in that order), provided argc is exactly the
// count that operation takes (4, 4 and 5); none otherwise.
[[nodiscard]] UpdateMode choose_mode(int argc, const char* const* argv);

// The passwords of the command line, moved out of it.
struct Passwords {
    char* copy = nullptr;                // one allocation holding both; free it
    const char* password = nullptr;      // argv[3]: for add the new password
    const char* new_password = nullptr;  // argv[4] for change, else null
};

// Copies the password arguments of mode into passwords and overwrites them
// in argv with NUL bytes, so that other users who read the command line of
// the process no longer see them. Returns false after perror("strdup") when
// the copy cannot be allocated; argv is then unchanged.
[[nodiscard]] bool take_passwords(UpdateMode mode, char** argv, Passwords& passwords);

// Writes the three lines of the usage text, naming argv0, to standard output.
void usage();
