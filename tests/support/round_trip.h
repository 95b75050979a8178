#pragma once

// The round trip of acctedit's file, for its property test and its fuzz
// target: what a run on a file must leave, found by the program's own reader
// on the file it was given, and what is wrong with what a run left, found by
// the same reader on that. Nothing here knows how the program writes a line.

#include "command_line.h"
#include "memory_file.h"
#include "password_line.h"
#include "reader.h"
#include "writer.h"

#include <crypt.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace round_trip {

struct Entry {
    std::string user;
    std::string hash;

    friend bool operator==(const Entry&, const Entry&) = default;
};

using Entries = std::vector<Entry>;

// What one run is asked to do. password is the current one (for add, the
// new one); new_password is that of a change.
struct Request {
    UpdateMode mode;
    std::string user;
    std::string password;
    std::string new_password;

    [[nodiscard]] const std::string& written_password() const
    {
        return mode == UpdateMode::add ? password : new_password;
    }
};

// The lines of file as the program's reader hands them out, through a
// reader of capacity bytes, with a CR LF at a line end taken as LF.
template <std::size_t capacity = Reader::least_capacity>
std::vector<std::string> pieces_of(std::string_view file)
{
    static char data[capacity];
    const int fd = memory_file(file);
    Reader reader = start_reader(fd, data);
    // Nothing waits in the writer, so filling the reader writes nothing.
    Writer& idle = start_writer(-1);
    std::vector<std::string> pieces;
    for (std::string_view text;;) {
        const int got = next_piece(reader, idle, text);
        if (got < 0)
            std::abort();
        if (got == 0)
            break;
        pieces.emplace_back(text);
    }
    (void)close(fd);
    return pieces;
}

// The entries of file as the program reads them, in order; nullopt when a
// line of it does not split into a name and a hash.
inline std::optional<Entries> read_entries(std::string_view file)
{
    Entries entries;
    for (const std::string& piece : pieces_of(file)) {
        PasswordEntry entry{};
        if (!split_line(piece, entry))
            return std::nullopt;
        entries.push_back({std::string(entry.user), std::string(entry.hash)});
    }
    return entries;
}

// Whether crypt of password, with stored as its salt, gives stored back.
inline bool checks(const std::string& password, const std::string& stored)
{
    const char* result = crypt(password.c_str(), stored.c_str());
    return result != nullptr && result[0] != '*' && stored == result;
}

// The length of a traditional DES hash, which a run writes for a new password.
constexpr std::size_t new_hash_size = 13;

// The entries a run of request on file must leave, the user's new entry
// with an empty hash standing for one that checks under the password
// written; nullopt when the run must fail: a line that does not split, the
// user already there (add), missing, there twice or with another password
// (remove, change), or an entry that no one read takes back whole.
inline std::optional<Entries> expected_entries(std::string_view file, const Request& request)
{
    const std::optional<Entries> old = read_entries(file);
    if (!old)
        return std::nullopt;
    Entries left;
    int found = 0;
    for (const Entry& entry : *old) {
        if (entry.user != request.user) {
            left.push_back(entry);
            continue;
        }
        if (request.mode == UpdateMode::add || ++found > 1 || !checks(request.password, entry.hash))
            return std::nullopt;
        if (request.mode == UpdateMode::change)
            left.push_back({entry.user, ""});
    }
    if (request.mode == UpdateMode::add)
        left.push_back({request.user, ""});
    else if (found == 0)
        return std::nullopt;
    for (const Entry& entry : left) {
        const std::size_t hash = entry.hash.empty() ? new_hash_size : entry.hash.size();
        if (entry.user.size() + 1 + hash + 1 > line_size - 1)
            return std::nullopt;
    }
    return left;
}

// What is wrong with a run of request on before that ended with succeeded
// and left after as the password file, or "" when nothing is: a run that
// must fail leaves the file as it was; a run that must succeed leaves one
// that reads back as the entries expected.
inline std::string fault_of_run(std::string_view before, const Request& request, bool succeeded,
                                std::string_view after)
{
    const std::optional<Entries> expected = expected_entries(before, request);
    if (!succeeded) {
        if (expected)
            return "the run failed where it had to succeed";
        return after == before ? "" : "a failed run changed the file";
    }
    if (!expected)
        return "the run succeeded where it had to fail";
    const std::optional<Entries> read = read_entries(after);
    if (!read)
        return "what the run wrote does not read back: a line does not split";
    if (read->size() != expected->size())
        return "what the run wrote reads back as " + std::to_string(read->size()) +
               " entries, not " + std::to_string(expected->size());
    for (std::size_t i = 0; i < read->size(); ++i) {
        const Entry& got = (*read)[i];
        const Entry& meant = (*expected)[i];
        const bool same = meant.hash.empty()
                              ? got.user == meant.user && got.hash.size() == new_hash_size &&
                                    checks(request.written_password(), got.hash)
                              : got == meant;
        if (!same)
            return "entry " + std::to_string(i) + " reads back as user of " +
                   std::to_string(got.user.size()) + " bytes, hash '" + got.hash.substr(0, 40) +
                   "' (" + std::to_string(got.hash.size()) + " bytes), not hash '" +
                   meant.hash.substr(0, 40) + "' (" + std::to_string(meant.hash.size()) + " bytes)";
    }
    return "";
}

}  // namespace round_trip
