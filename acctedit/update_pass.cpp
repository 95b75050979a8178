#include "update_pass.h"

#include "hash.h"
#include "replace.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

constexpr std::size_t longest_piece = line_size - 1;

// The writer of the temporary file: the bytes that are to go out, in order,
// as pieces that point at long runs of checked bytes where they were read,
// or at bytes the writer made itself (lines in normal form, entries, short
// runs of checked lines). It writes them in whole units of the file where it
// can, so that the file system takes whole pages, and keeps what is left
// over in a copy of its own.
struct Writer {
    static constexpr int max_pieces = 64;

    int fd = -1;
    std::uint64_t written = 0;  // bytes of the file written so far
    std::string_view pieces[max_pieces] = {};
    int count = 0;
    std::size_t waiting = 0;  // bytes in pieces
    char* made = nullptr;     // bytes of its own making, made[0, made_size)
    std::size_t made_size = 0;
    std::size_t made_capacity = 0;
    char* rest = nullptr;  // room for what is left over after a write of whole units
};

// The size of the units a writer writes in.
constexpr std::size_t write_unit = 1 << 12;

// Runs of checked lines shorter than this are copied rather than pointed at,
// so that the pieces stay few and long.
constexpr std::size_t copy_below = 1 << 12;

// Adds a piece to what the writer holds, joined to the last one when it
// follows it in memory.
void add_piece(Writer& writer, const char* bytes, std::size_t size)
{
    assert(writer.count < Writer::max_pieces);
    std::string_view* last = writer.count > 0 ? &writer.pieces[writer.count - 1] : nullptr;
    if (last != nullptr && last->data() + last->size() == bytes)
        *last = {last->data(), last->size() + size};
    else
        writer.pieces[writer.count++] = {bytes, size};
    writer.waiting += size;
}

// Writes the first size bytes of what waits, and drops them from the pieces.
[[nodiscard]] bool write_front(Writer& writer, std::size_t size)
{
    assert(size <= writer.waiting);
    int used = 0;
    for (std::size_t left = size; left > 0;) {
        std::string_view& piece = writer.pieces[used];
        const std::size_t part = piece.size() < left ? piece.size() : left;
        if (!write_temp_file(writer.fd, {piece.data(), part}))
            return false;
        piece.remove_prefix(part);
        left -= part;
        if (piece.empty())
            ++used;
    }
    std::copy(writer.pieces + used, writer.pieces + writer.count, writer.pieces);
    writer.count -= used;
    writer.waiting -= size;
    writer.written += size;
    return true;
}

// Writes what waits up to the last whole unit of the file. Reports a
// failure as "passwd.tmp: REASON".
[[nodiscard]] bool write_units(Writer& writer)
{
    const std::uint64_t end = writer.written + writer.waiting;
    const std::uint64_t whole_end = end / write_unit * write_unit;
    return whole_end <= writer.written || write_front(writer, whole_end - writer.written);
}

// Copies what waits into rest, so that nothing the writer holds points at
// bytes of others any more.
void keep_rest(Writer& writer)
{
    // Less than a unit is left: into rest, where a piece that is there
    // already comes first and moves down.
    std::size_t kept = 0;
    for (int i = 0; i < writer.count; ++i) {
        const std::string_view piece = writer.pieces[i];
        assert(kept + piece.size() <= write_unit);
        std::memmove(writer.rest + kept, piece.data(), piece.size());
        kept += piece.size();
    }
    writer.count = 0;
    writer.waiting = 0;
    writer.made_size = 0;
    if (kept > 0)
        add_piece(writer, writer.rest, kept);
}

// write_units and keep_rest.
[[nodiscard]] bool flush_units(Writer& writer)
{
    if (!write_units(writer))
        return false;
    keep_rest(writer);
    return true;
}

// Makes room for size bytes of the writer's own and for one more piece.
[[nodiscard]] bool make_room(Writer& writer, std::size_t size)
{
    if (writer.made_size + size <= writer.made_capacity && writer.count < Writer::max_pieces)
        return true;
    if (!flush_units(writer))
        return false;
    assert(writer.made_size + size <= writer.made_capacity);
    return true;
}

// Adds size bytes that at points to, of the writer's own making.
void add_made(Writer& writer, const char* at, std::size_t size)
{
    writer.made_size += size;
    add_piece(writer, at, size);
}

// Returns a writer to fd, that makes its own bytes in made, of capacity
// bytes (at least line_size + write_unit, and at least the size of any lines
// that put_lines is given), and keeps what is left over in rest, of
// write_unit bytes.
[[nodiscard]] Writer start_writer(int fd, char* made, std::size_t capacity, char* rest)
{
    Writer writer;
    writer.fd = fd;
    writer.made = made;
    writer.made_capacity = capacity;
    writer.rest = rest;
    return writer;
}

// Adds checked lines, which must stay where they are until the next flush,
// to what goes out; lines that fold lose the CR of each CR LF.
[[nodiscard]] bool put_lines(Writer& writer, std::string_view lines, bool folds)
{
    if (!folds && lines.size() >= copy_below) {
        if (writer.count == Writer::max_pieces && !flush_units(writer))
            return false;
        add_piece(writer, lines.data(), lines.size());
        return true;
    }
    if (!make_room(writer, lines.size()))
        return false;
    char* at = writer.made + writer.made_size;
    if (folds) {
        add_made(writer, at, fold_line_ends(lines, at));
    } else {
        std::memcpy(at, lines.data(), lines.size());
        add_made(writer, at, lines.size());
    }
    return true;
}

// Adds "user:hash\n" to what goes out.
[[nodiscard]] bool put_entry(Writer& writer, std::string_view user, std::string_view hash)
{
    const std::size_t size = user.size() + 1 + hash.size() + 1;
    if (!make_room(writer, size))
        return false;
    char* at = writer.made + writer.made_size;
    std::memcpy(at, user.data(), user.size());
    at[user.size()] = ':';
    std::memcpy(at + user.size() + 1, hash.data(), hash.size());
    at[size - 1] = '\n';
    add_made(writer, at, size);
    return true;
}

// Returns the size of what waits when it is one piece that ends at at, else
// 0.
[[nodiscard]] std::size_t waiting_before(const Writer& writer, const char* at)
{
    if (writer.count != 1 || writer.pieces[0].data() + writer.pieces[0].size() != at)
        return 0;
    return writer.pieces[0].size();
}

// Takes what waits, the one piece that waiting_before saw, as now standing
// at to.
void moved_to(Writer& writer, const char* to)
{
    assert(writer.count == 1);
    writer.pieces[0] = {to, writer.pieces[0].size()};
    writer.made_size = 0;
}

// Writes everything that waits.
[[nodiscard]] bool flush_all(Writer& writer)
{
    if (writer.waiting > 0 && !write_front(writer, writer.waiting))
        return false;
    writer.made_size = 0;
    return true;
}

// The state of one pass over the password file.
struct Pass {
    Reader reader;
    Writer writer;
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

// Reads more of the password file once the writer no longer points into
// the reader. What is left of the checked lines after the writes of whole
// units usually stands right before the unread bytes: it moves with them,
// so that the next write takes it and the next run of lines at once.
[[nodiscard]] bool read_more(Pass& pass)
{
    Writer& writer = pass.writer;
    Reader& reader = pass.reader;
    if (!write_units(writer))
        return false;
    const std::size_t keep = waiting_before(writer, reader.data + reader.begin);
    if (keep == 0)
        keep_rest(writer);
    if (!read_more(reader, keep))
        return false;
    if (keep > 0)
        moved_to(writer, reader.data + reader.begin - keep);
    return true;
}

// Takes every line of the password file through the pass.
[[nodiscard]] bool copy_entries(Pass& pass)
{
    Reader& reader = pass.reader;
    for (;;) {
        if (needs_more(reader) && !read_more(pass))
            return false;
        const std::string_view text = unread(reader);
        const NormalLines normal = pass.scan(text, pass.request.user);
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
    alignas(4096) static char input[Reader::margin + (1 << 20)];
    // Lines from a whole block of input fit beside an entry and a short run.
    static char made[sizeof input + line_size + write_unit];
    static char rest[write_unit];
    Pass pass{start_reader(passwd, input, sizeof input),
              start_writer(temp, made, sizeof made, rest), request, request.scan};
    if (passwd < 0) {
        log("file '%s' doesn't exist - created", passwd_name);
    } else {
        if (pass.scan == nullptr)
            pass.scan = fastest_normal_line_scan();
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
    return flush_all(pass.writer);
}

Reader start_reader(int fd, char* data, std::size_t capacity)
{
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

bool read_more(Reader& reader, std::size_t keep)
{
    const std::size_t unread_size = reader.end - reader.begin;
    assert(keep <= reader.begin && keep + unread_size <= Reader::margin);
    std::memmove(reader.data + Reader::margin - unread_size - keep,
                 reader.data + reader.begin - keep, keep + unread_size);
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
