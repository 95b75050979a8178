#pragma once

#include "options.h"

#include <cstdio>

// Opens "passwd" for reading. Returns true with passwd
// set, or with passwd null when the file is missing and mode is add (the run
// then starts a new file). Returns false after perror("passwd").
[[nodiscard]] bool open_password_file(UpdateMode mode, std::FILE*& passwd);
