#include "update_pass.h"

#include "argv0.h"
#include "hash.h"
#include "replace.h"
#include "strip_crlf.h"
#include "write_pieces.h"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

constexpr std::size_t longest_piece = line_size - 1;

// The most read from the password file at a time, behind the reader's margin.
constexpr std::size_t input_size = Reader::margin + (1 << 20);

// Runs of checked lines shorter than this are copied rather than pointed at,
// so that the pieces stay few and long.
constexpr std::size_t copy_below = 1 << 12;

// The writer of the temporary file: the bytes that are to go out, in order,
// as pieces that point at long runs of checked lines where the reader holds
// them, or at bytes the writer made itself (lines in normal form, entries,
// folded lines, short runs of checked lines). All of it goes out in one
// gather write before the reader reads again, which overwrites the lines
// pointed at.
struct Writer {
    // The lines of a whole block of input fit beside an entry.
    static constexpr std::size_t made_capacity = input_size + line_size;
    // A piece pointed at is a run of at least copy_below bytes, and what the
    // writer makes between two such runs joins into one piece: a block of
    // input needs no flush for want of pieces.
    static_assert(2 * (input_size / copy_below + 1) <= WriteList::capacity);

    int fd = -1;
    strip_kernel fold = nullptr;  // drops the CR of each CR LF of folded lines
    WriteList out;
    std::size_t made_size = 0;
    char made[made_capacity];  // bytes of its own making, made[0, made_size)
};

// The writer of update_pass, at namespace scope: a static inside the function
// would need the C++ runtime's guard.
Writer pass_writer;

// Writes everything that waits and empties the writer. Reports a failure as
// "passwd.tmp: REASON".
[[nodiscard]] bool flush(Writer& writer)
{
    if (!writer.out.write_front(writer.fd, writer.out.waiting, temp_name))
        return false;
    writer.made_size = 0;
    return true;
}

// Makes room for size more bytes of the writer's own, writing what waits
// first should a block give more than the room that is planned for it.
[[nodiscard]] bool make_room(Writer& writer, std::size_t size)
{
    if (writer.made_size + size > Writer::made_capacity && !flush(writer))
        return false;
    assert(writer.made_size + size <= Writer::made_capacity);
    return true;
}

// Adds the size bytes the writer has just made at the end of its own.
[[nodiscard]] bool add_made(Writer& writer, std::size_t size)
{
    writer.made_size += size;
    return writer.out.add(writer.made + writer.made_size - size, size, temp_name);
}

// Adds checked lines to what goes out: a long run as it stands, which must
// stay there until the next flush; lines that fold, without the CR of each
// CR LF, and a short run, as copies.
[[nodiscard]] bool put_lines(Writer& writer, std::string_view lines, bool folds)
{
    if (!folds && lines.size() >= copy_below)
        return writer.out.add(lines.data(), lines.size(), temp_name);
    if (!make_room(writer, lines.size()))
        return false;
    char* at = writer.made + writer.made_size;
    if (folds)
        return add_made(writer, writer.fold(lines, at));
    std::memcpy(at, lines.data(), lines.size());
    return add_made(writer, lines.size());
}

// Adds "user:hash\n" to what goes out, or "user:hash\r\n" when the hash
// ends in CR: that CR and a lone LF would read back as a line end, the CR
// lost. An entry that no read takes back whole, such as a piece of a long
// line given its newline, would make every later run refuse the file: it
// fails the pass as a line that cannot be read.
[[nodiscard]] bool put_entry(Writer& writer, std::string_view user, std::string_view hash)
{
    const std::size_t line = user.size() + 1 + hash.size() + 1;  // as a read counts it
    if (line > longest_piece) {
        log("error while reading file '%s' - aborted", passwd_name);
        return false;
    }
    const bool crlf = hash.ends_with('\r');
    const std::size_t size = line + (crlf ? 1 : 0);
    if (!make_room(writer, size))
        return false;
    char* at = writer.made + writer.made_size;
    std::memcpy(at, user.data(), user.size());
    at[user.size()] = ':';
    std::memcpy(at + user.size() + 1, hash.data(), hash.size());
    if (crlf)
        at[size - 2] = '\r';
    at[size - 1] = '\n';
    return add_made(writer, size);
}

// The state of one pass over the password file.
struct Pass {
    Reader reader;
    Writer& writer;
    const UpdateRequest& request;
    NormalLineCount scan;
    bool found = false;  // the user's entry has been handled
};

// Returns true when the password given matches the stored hash.
[[nodiscard]] bool check_password(const char* password, std::string_view stored)
{
    // A piece of a line is shorter than line_size, so it always fits.
    char hash[line_size];
    assert(stored.size() < sizeof hash);
    std::memcpy(hash, stored.data(), stored.size());
    hash[stored.size()] = '\0';
    return password_matches(password, hash);
}

// Applies the request to the entry of its user.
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

// Takes every line of the password file through the pass.
[[nodiscard]] bool copy_entries(Pass& pass)
{
    Reader& reader = pass.reader;
    for (;;) {
        // Reading more overwrites the lines the writer points at: they go
        // out first.
        if (needs_more(reader) && !(flush(pass.writer) && read_more(reader)))
            return false;
        const std::string_view text = unread(reader);
        const NormalLines normal = pass.scan(text, pass.request.user);
        assert(normal.size == 0 || text[normal.size - 1] == '\n');
        if (normal.size > 0) {
            if (!put_lines(pass.writer, {text.data(), normal.size}, normal.folds))
                return false;
            skip(reader, normal.size);
            continue;
        }
        std::string_view piece;
        if (!next_piece(reader, piece))
            return true;
        if (!judge_line(pass, piece))
            return false;
    }
}

}  // namespace

bool open_password_file(UpdateMode mode, int& fd)
{
    fd = open(passwd_name, O_RDONLY | O_CLOEXEC);
    if (fd < 0 && !(errno == ENOENT && mode == UpdateMode::add)) {
        std::perror(passwd_name);
        return false;
    }
    return true;
}

bool update_pass(int passwd, int temp, const UpdateRequest& request)
{
    // The input and the writer are static: a megabyte each would be too much
    // for a stack that ulimit -s has made small.
    alignas(4096) static char input[input_size];
    Writer& writer = pass_writer;
    writer.fd = temp;
    writer.fold = fastest(strip_kernels()).function;
    writer.out.clear();
    writer.made_size = 0;
    Pass pass{start_reader(passwd, input, sizeof input), writer, request, request.scan};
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

Reader start_reader(int fd, char* data, std::size_t capacity)
{
    // Room behind the margin for a whole piece and more, whatever it holds.
    assert(capacity >= Reader::margin + 2 * line_size);
    Reader reader;
    reader.fd = fd;
    reader.data = data;
    reader.capacity = capacity;
    reader.begin = reader.end = Reader::margin;
    reader.at_end = fd < 0;
    return reader;
}

bool needs_more(const Reader& reader)
{
    // A full piece and the one byte after it, which tells whether a CR that
    // ends the piece is that of a CR LF.
    return !reader.at_end && reader.end - reader.begin <= longest_piece;
}

bool read_more(Reader& reader)
{
    const std::size_t unread_size = reader.end - reader.begin;
    assert(unread_size <= Reader::margin);
    std::memmove(reader.data + Reader::margin - unread_size, reader.data + reader.begin,
                 unread_size);
    reader.begin = Reader::margin - unread_size;
    reader.end = Reader::margin;
    // A pipe or a network file system may hand out less than asked: where a
    // read ends must never decide where a line does.
    while (needs_more(reader)) {
        const ssize_t n = read(reader.fd, reader.data + reader.end, reader.capacity - reader.end);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            std::perror(passwd_name);
            return false;
        }
        reader.at_end = n == 0;
        reader.end += static_cast<std::size_t>(n);
    }
    return true;
}

std::string_view unread(const Reader& reader)
{
    return {reader.data + reader.begin, reader.end - reader.begin};
}

void skip(Reader& reader, std::size_t size)
{
    assert(size <= reader.end - reader.begin);
    reader.begin += size;
}

bool next_piece(Reader& reader, std::string_view& text)
{
    assert(!needs_more(reader));
    char* start = reader.data + reader.begin;
    const std::size_t left = reader.end - reader.begin;
    if (left == 0)
        return false;
    const std::size_t limit = left < longest_piece ? left : longest_piece;
    const void* newline = std::memchr(start, '\n', limit);
    std::size_t size = newline != nullptr
                           ? static_cast<std::size_t>(static_cast<const char*>(newline) - start) + 1
                           : limit;

    // What the line says ends at a NUL, as it would for a C string.
    const void* nul = std::memchr(start, '\0', size);
    std::size_t length =
        nul != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nul) - start) : size;
    if (length >= 2 && start[length - 2] == '\r' && start[length - 1] == '\n') {
        start[length - 2] = '\n';
        --length;
    } else if (newline == nullptr && size == longest_piece && start[size - 1] == '\r' &&
               size < left && start[size] == '\n') {
        // The LF of this CR LF is the first byte after a full piece: the
        // line ends here, whatever a NUL cut from what it says.
        if (length == size)
            start[length - 1] = '\n';
        ++size;
    }
    text = {start, length};
    reader.begin += size;
    return true;
}
