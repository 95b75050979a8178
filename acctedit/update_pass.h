#pragma once

#include "options.h"

#include <cstdio>
#include <string_view>

// What one run is to do to the password file.
struct UpdateRequest {
    UpdateMode mode;
    std::string_view user;
    const char* password;       // the current password; for add, the new one
    std::string_view new_hash;  // the hash to write (add and change), else empty
};

// Copies the entries of passwd to temp, applying request, and reports every
// abort through log or perror. passwd is null when add starts a new file.
// Returns 1 when temp holds the complete new contents, -1 otherwise; what
// temp holds then is to be thrown away.
[[nodiscard]] int update_pass(std::FILE* passwd, std::FILE* temp, const UpdateRequest& request);
