// The update pass: each line of the password file judged and written through the request.

#include "update_pass.h"

#include "argv0.h"
#include "file_names.h"
#include "hash.h"
#include "reader.h"
#include "writer.h"

#include <cstring>

namespace {

// The state of one pass over the password file.
struct Pass {
    Reader reader;
    Writer& writer;
    const UpdateRequest& request;
    NormalLineScan scan;
    bool found = false;  // the user's entry has been handled
};

[[nodiscard]] bool check_password(const char* password, std::string_view stored)
{
    // A piece of a line is shorter than line_size; anything longer is no
    // hash this run could have read, and matches nothing.
    char hash[line_size];
    if (stored.size() >= sizeof hash)
        return false;
    std::memcpy(hash, stored.data(), stored.size());
    hash[stored.size()] = '\0';
    return password_matches(password, hash);
}

[[nodiscard]] bool apply_to_entry(Pass& pass, const PasswordEntry& entry)
{
    const auto user_length = static_cast<int>(entry.user.size());
    if (pass.found || pass.request.mode == UpdateMode::add) {
        log("user '%.*s' already exists - aborted", user_length, entry.user.data());
        return false;
    }
    if (!check_password(pass.request.password, entry.hash)) {
        log("password doesn't match for user '%.*s' - aborted", user_length, entry.user.data());
        return false;
    }
    pass.found = true;
    return pass.request.mode != UpdateMode::change ||
           put_entry(pass.writer, entry.user, pass.request.new_hash);
}

// Judges a line that is not plainly one that goes out as it is: an entry of
// another user goes out in normal form, the user's gets the request.
[[nodiscard]] bool judge_line(Pass& pass, std::string_view text)
{
    PasswordEntry entry{};
    if (!split_line(text, entry)) {
        log("error while reading file '%s' - aborted", passwd_name);
        return false;
    }
    if (entry.user != pass.request.user)
        return put_entry(pass.writer, entry.user, entry.hash);
    return apply_to_entry(pass, entry);
}

// The size of the run of lines at the front of text that go out as they
// are, or 0; folds tells whether some of them end in CR LF. A count that
// does not end at a line end of text is not taken: the lines are then
// judged one by one.
[[nodiscard]] std::size_t normal_lines(const Pass& pass, std::string_view text, bool& folds)
{
    const NormalLines normal = pass.scan(text, pass.request.user);
    folds = normal.folds;
    const bool at_line_end =
        normal.size > 0 && normal.size <= text.size() && text[normal.size - 1] == '\n';
    return at_line_end ? normal.size : 0;
}

[[nodiscard]] bool copy_entries(Pass& pass)
{
    for (;;) {
        if (!fill(pass.reader, pass.writer))
            return false;
        const std::string_view text = unread(pass.reader);
        bool folds = false;
        if (const std::size_t size = normal_lines(pass, text, folds); size > 0) {
            if (!put_lines(pass.writer, {text.data(), size}, folds))
                return false;
            skip(pass.reader, size);
            continue;
        }
        std::string_view piece;
        const int got = next_piece(pass.reader, pass.writer, piece);
        if (got <= 0)
            return got == 0;
        if (!judge_line(pass, piece))
            return false;
    }
}

}  // namespace

bool update_pass(int passwd, int temp, const UpdateRequest& request)
{
    // The input is static, as the writer is: a megabyte would be too much
    // for a stack that ulimit -s has made small.
    alignas(4096) static char input[Reader::margin + block_size];
    Pass pass{start_reader(passwd, input), start_writer(temp), request, request.scan};
    if (passwd < 0) {
        log("file '%s' doesn't exist - created", passwd_name);
    } else {
        if (pass.scan == nullptr)
            pass.scan = fastest(normal_line_scans()).function;
        if (!copy_entries(pass))
            return false;
    }
    if (!pass.found) {
        if (request.mode != UpdateMode::add) {
            log("user '%.*s' not found - aborted", static_cast<int>(request.user.size()),
                request.user.data());
            return false;
        }
        if (!put_entry(pass.writer, request.user, request.new_hash))
            return false;
    }
    return flush(pass.writer);
}
