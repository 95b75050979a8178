#include "update_pass.h"

#include "diagnostics.h"
#include "hash.h"
#include "line_reader.h"
#include "names.h"
#include "password_line.h"

#include <cerrno>
#include <string_view>

namespace {

// Bytes of the block that go to temp unchanged, written in one piece.
struct Run {
    const char* begin = nullptr;
    std::size_t size = 0;
};

// Writes bytes to temp. Returns false after perror("passwd.tmp").
[[nodiscard]] bool write_bytes(std::FILE* temp, std::string_view bytes)
{
    if (std::fwrite(bytes.data(), 1, bytes.size(), temp) != bytes.size()) {
        std::perror(temp_name);
        return false;
    }
    return true;
}

// Writes the pending run and empties it. Returns false after perror.
[[nodiscard]] bool flush_run(std::FILE* temp, Run& run)
{
    if (run.size == 0)
        return true;
    const bool written = write_bytes(temp, {run.begin, run.size});
    run = {};
    return written;
}

// Writes "user:hash\n". Returns false after perror("passwd.tmp").
[[nodiscard]] bool write_entry(std::FILE* temp, std::string_view user, std::string_view hash)
{
    return write_bytes(temp, user) && write_bytes(temp, ":") && write_bytes(temp, hash) &&
           write_bytes(temp, "\n");
}

// Returns true when the password given matches the stored hash.
[[nodiscard]] bool check_password(const char* password, std::string_view stored)
{
    // A piece of a line is shorter than line_size, so it always fits.
    static char hash[line_size];
    stored.copy(hash, stored.size());
    hash[stored.size()] = '\0';
    return password_matches(password, hash);
}

// Handles the entry of the requested user. Returns the new run status, 1 or
// -1, having written the entry's replacement, if any, to temp.
[[nodiscard]] int apply_to_entry(std::FILE* temp, const PasswordEntry& entry, int status,
                                 const UpdateRequest& request)
{
    const auto user_length = static_cast<int>(entry.user.size());
    if (status == 1 || request.mode == UpdateMode::add) {
        log("user '%.*s' already exists - aborted", user_length, entry.user.data());
        return -1;
    }
    if (!check_password(request.password, entry.hash)) {
        log("password doesn't match for user '%.*s' - aborted", user_length, entry.user.data());
        return -1;
    }
    if (request.mode == UpdateMode::change && !write_entry(temp, entry.user, request.new_hash))
        return -1;
    return 1;
}

// Handles one line: entries of other users are copied (lines already in
// normal form by growing run), the requested user's entry is applied.
// Returns the new run status, -1 when the line aborts the run.
[[nodiscard]] int take_line(std::FILE* temp, const Line& line, Run& run, int status,
                            const UpdateRequest& request)
{
    PasswordEntry entry{};
    const LineForm form = split_line(line.text, entry);
    if (form == LineForm::malformed) {
        log("error while reading file '%s' - aborted", passwd_name);
        return -1;
    }
    const bool own = entry.user == request.user;
    if (!own && form == LineForm::normal && line.text.size() == line.raw.size()) {
        if (run.size == 0)
            run.begin = line.raw.data();
        run.size += line.raw.size();
        return status;
    }
    if (!flush_run(temp, run))
        return -1;
    if (!own)
        return write_entry(temp, entry.user, entry.hash) ? status : -1;
    return apply_to_entry(temp, entry, status, request);
}

// Copies every line of passwd to temp, applying the request to the user's
// entry. Returns 1 or 0 (the user's entry not met) after the last line, or -1
// as soon as one line aborts the run.
[[nodiscard]] int copy_entries(std::FILE* passwd, std::FILE* temp, const UpdateRequest& request)
{
    static char block[1 << 17];
    LineReader reader = start_reading(passwd, block, sizeof block);
    Run run;
    int status = 0;
    for (;;) {
        if (needs_refill(reader)) {
            if (!flush_run(temp, run))
                return -1;
            refill(reader);
        }
        Line line;
        if (!next_line(reader, line))
            break;
        status = take_line(temp, line, run, status, request);
        if (status < 0)
            return -1;
    }
    if (reader.read_errno != 0) {
        errno = reader.read_errno;
        std::perror(passwd_name);
        return -1;
    }
    return flush_run(temp, run) ? status : -1;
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
        log("user '%.*s' not found - aborted", static_cast<int>(request.user.size()),
            request.user.data());
        return -1;
    }
    return write_entry(temp, request.user, request.new_hash) ? 1 : -1;
}
