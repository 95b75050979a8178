// The update pass: every line of the password file through the request, into
// the temporary file, each checked line as it was read or rewritten in
// normal form.

#pragma once

#include "command_line.h"
#include "password_line.h"

#include <string_view>

// What one run is to do to the password file.
struct UpdateRequest {
    UpdateMode mode;
    std::string_view user;
    const char* password;           // the current password; for add, the new one
    std::string_view new_hash;      // the hash to write (add and change), else empty
    NormalLineScan scan = nullptr;  // how normal lines are found; null: the fastest here
};

// Copies passwd (-1: add starts a new file) into temp as request asks.
// Returns true when temp is complete; otherwise the abort has been reported.
[[nodiscard]] bool update_pass(int passwd, int temp, const UpdateRequest& request);
