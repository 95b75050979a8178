#include "update_pass.h"

#include "diagnostics.h"
#include "hash.h"
#include "kernel_copy.h"
#include "line_reader.h"
#include "names.h"
#include "normal_lines.h"
#include "password_line.h"

#include <cerrno>
#include <string_view>

namespace {

// Runs of at least this size are copied inside the kernel where it can.
constexpr std::size_t kernel_copy_minimum = 16384;

// Lines of passwd that go to temp unchanged, as one stretch of bytes.
struct Run {
    const char* begin = nullptr;
    std::size_t size = 0;
    off_t offset = 0;  // where begin stands in passwd
};

// The state of one pass over passwd.
struct Pass {
    std::FILE* passwd;
    std::FILE* temp;
    const UpdateRequest& request;
    int status = 0;
    Run run{};
    bool kernel_copy = true;  // false once the kernel could not copy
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

// Appends a large run to temp without passing it through this process, as
// cp copies. Returns 1 when done, 0 when the kernel cannot copy between the
// two streams (nothing written), -1 after perror("passwd.tmp").
[[nodiscard]] int copy_run_in_kernel(Pass& pass)
{
    const int in = fileno(pass.passwd);
    const int out = fileno(pass.temp);
    if (in < 0 || out < 0)
        return 0;
    if (std::fflush(pass.temp) != 0) {
        std::perror(temp_name);
        return -1;
    }
    const int copied = copy_in_kernel(in, pass.run.offset, out, pass.run.size);
    // The stream takes up writing where the copy has left the file.
    if (copied < 0 || (copied > 0 && fseeko(pass.temp, 0, SEEK_END) != 0)) {
        std::perror(temp_name);
        return -1;
    }
    return copied;
}

// Writes the pending run to temp and empties it. Returns false after perror.
[[nodiscard]] bool flush_run(Pass& pass)
{
    if (pass.run.size == 0)
        return true;
    int copied = 0;
    if (pass.kernel_copy && pass.run.size >= kernel_copy_minimum) {
        copied = copy_run_in_kernel(pass);
        pass.kernel_copy = copied > 0;
    }
    const bool written =
        copied > 0 || (copied == 0 && write_bytes(pass.temp, {pass.run.begin, pass.run.size}));
    pass.run = {};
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
[[nodiscard]] int apply_to_entry(const Pass& pass, const PasswordEntry& entry)
{
    const auto user_length = static_cast<int>(entry.user.size());
    if (pass.status == 1 || pass.request.mode == UpdateMode::add) {
        log("user '%.*s' already exists - aborted", user_length, entry.user.data());
        return -1;
    }
    if (!check_password(pass.request.password, entry.hash)) {
        log("password doesn't match for user '%.*s' - aborted", user_length, entry.user.data());
        return -1;
    }
    if (pass.request.mode == UpdateMode::change &&
        !write_entry(pass.temp, entry.user, pass.request.new_hash))
        return -1;
    return 1;
}

// Adds the lines in bytes, which go to temp unchanged, to the run.
void extend_run(Pass& pass, const LineReader& reader, std::string_view bytes)
{
    if (pass.run.size == 0)
        pass.run = {bytes.data(), 0, offset_of(reader, bytes.data())};
    pass.run.size += bytes.size();
}

// Handles a line that is not in normal form or is the requested user's: an
// entry of another user is written back normalised, the user's is applied.
// Returns the new run status, -1 when the line aborts the run.
[[nodiscard]] int take_line(Pass& pass, const Line& line)
{
    PasswordEntry entry{};
    if (!split_line(line.text, entry)) {
        log("error while reading file '%s' - aborted", passwd_name);
        return -1;
    }
    if (!flush_run(pass))
        return -1;
    if (entry.user != pass.request.user)
        return write_entry(pass.temp, entry.user, entry.hash) ? pass.status : -1;
    return apply_to_entry(pass, entry);
}

// Copies every line of passwd to temp, applying the request to the user's
// entry. Returns 1 or 0 (the user's entry not met) after the last line, or -1
// as soon as one line aborts the run.
[[nodiscard]] int copy_entries(Pass& pass)
{
    static char block[1 << 20];
    LineReader reader = start_reading(pass.passwd, block, sizeof block);
    for (;;) {
        if (needs_refill(reader)) {
            if (!flush_run(pass))
                return -1;
            refill(reader);
        }
        const std::string_view normal =
            unread(reader).substr(0, count_normal_lines(unread(reader), pass.request.user));
        if (!normal.empty()) {
            extend_run(pass, reader, normal);
            skip(reader, normal.size());
            continue;
        }
        Line line;
        if (!next_line(reader, line))
            break;
        pass.status = take_line(pass, line);
        if (pass.status < 0)
            return -1;
    }
    if (reader.read_errno != 0) {
        errno = reader.read_errno;
        std::perror(passwd_name);
        return -1;
    }
    return flush_run(pass) ? pass.status : -1;
}

}  // namespace

int update_pass(std::FILE* passwd, std::FILE* temp, const UpdateRequest& request)
{
    int status = 0;
    if (passwd == nullptr) {
        log("file '%s' doesn't exist - created", passwd_name);
    } else {
        Pass pass{passwd, temp, request};
        status = copy_entries(pass);
    }
    if (status != 0)
        return status;
    if (request.mode != UpdateMode::add) {
        log("user '%.*s' not found - aborted", static_cast<int>(request.user.size()),
            request.user.data());
        return -1;
    }
    return write_entry(temp, request.user, request.new_hash) ? 1 : -1;
}
