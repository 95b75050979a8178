// The names of the password file and of its temporary file.

#pragma once

// The two files acctedit works on, always in the current working directory:
// the password file, and the temporary file its new contents are written to
// before they take its place.
inline constexpr const char* passwd_name = "passwd";
inline constexpr const char* temp_name = "passwd.tmp";
