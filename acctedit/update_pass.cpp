#include "update_pass.h"

#include "diagnostics.h"
#include "hash.h"
#include "names.h"
#include "password_line.h"

#include <cstring>

namespace {

// Writes "user:hash\n". Returns false after perror("passwd.tmp").
[[nodiscard]] bool write_entry(std::FILE* temp, const char* user, const char* hash)
{
    if (std::fputs(user, temp) == EOF || std::fputc(':', temp) == EOF ||
        std::fputs(hash, temp) == EOF || std::fputc('\n', temp) == EOF) {
        std::perror(temp_name);
        return false;
    }
    return true;
}

// Handles the entry of the requested user. Returns the new run status, 1 or
// -1, having written the entry's replacement, if any, to temp.
[[nodiscard]] int apply_to_entry(std::FILE* temp, const PasswordEntry& entry, int status,
                                 const UpdateRequest& request)
{
    if (status == 1 || request.mode == UpdateMode::add) {
        log("user '%s' already exists - aborted", entry.user);
        return -1;
    }
    if (!password_matches(request.password, entry.hash)) {
        log("password doesn't match for user '%s' - aborted", entry.user);
        return -1;
    }
    if (request.mode == UpdateMode::change && !write_entry(temp, entry.user, request.new_hash))
        return -1;
    return 1;
}

// Copies every line of passwd to temp, applying the request to the user's
// entry. Returns 1 or 0 (the user's entry not met) after the last line, or -1
// as soon as one line aborts the run.
[[nodiscard]] int copy_entries(std::FILE* passwd, std::FILE* temp, const UpdateRequest& request)
{
    static char line[line_size];
    int status = 0;
    while (read_line(passwd, line)) {
        PasswordEntry entry{};
        if (!split_line(line, entry)) {
            log("error while reading file '%s' - aborted", passwd_name);
            return -1;
        }
        if (std::strcmp(entry.user, request.user) != 0) {
            if (!write_entry(temp, entry.user, entry.hash))
                return -1;
            continue;
        }
        status = apply_to_entry(temp, entry, status, request);
        if (status < 0)
            return -1;
    }
    if (std::ferror(passwd)) {
        std::perror(passwd_name);
        return -1;
    }
    return status;
}

}  // namespace

int update_pass(std::FILE* passwd, std::FILE* temp, const UpdateRequest& request)
{
    int status = 0;
    if (passwd == nullptr)
        log("file '%s' doesn't exist - created", passwd_name);
    else
        status = copy_entries(passwd, temp, request);
    if (status != 0)
        return status;
    if (request.mode != UpdateMode::add) {
        log("user '%s' not found - aborted", request.user);
        return -1;
    }
    return write_entry(temp, request.user, request.new_hash) ? 1 : -1;
}
