#pragma once

// The files of a run, always in the current working directory.
inline constexpr const char* passwd_name = "passwd";
inline constexpr const char* temp_name = "passwd.tmp";
