#pragma once

#include "command_line.h"
#include "password_line.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

// What one run is to do to the password file.
struct UpdateRequest {
    UpdateMode mode;
    std::string_view user;
    const char* password;            // the current password; for add, the new one
    std::string_view new_hash;       // the hash to write (add and change), else empty
    NormalLineCount scan = nullptr;  // how normal lines are found; null: the fastest here
};

// Opens "passwd" for reading and sets fd to it, or to -1 when the file is
// missing and mode is add (the run then starts a new file). Reports any
// other failure as "passwd: REASON".
[[nodiscard]] bool open_password_file(UpdateMode mode, int& fd);

// Reads the password file open as passwd (-1 when add starts a new file),
// judges each line, and writes to the temporary file open as temp the
// entries that go out, applying request: the checked bytes as they were
// read, a line that needs rewriting in normal form. Returns true when temp
// holds the complete new contents; otherwise what it holds is to be thrown
// away, and the abort has been reported through log or perror.
[[nodiscard]] bool update_pass(int passwd, int temp, const UpdateRequest& request);

// The reader of the password file: what has been read of it and not yet
// judged. It hands out lines as fgets into a buffer of line_size bytes
// would give them, a line longer than line_size - 1 characters in pieces,
// whatever sizes the reads of the file come in. Its reads go to the same
// page-aligned place in its memory, behind a margin that holds the bytes
// kept from the read before, so that a file read whole is read in whole
// pages. Memory stays the same whatever the size of the file.
struct Reader {
    static constexpr std::size_t margin = 3 << 12;

    int fd = -1;
    char* data = nullptr;
    std::size_t capacity = 0;
    std::size_t begin = 0;  // unread bytes are data[begin, end)
    std::size_t end = 0;
    bool at_end = false;  // nothing more will come from fd
};

// Returns a reader of fd (-1: an empty input) into data, of capacity bytes,
// at least margin and twice line_size more.
[[nodiscard]] Reader start_reader(int fd, char* data, std::size_t capacity);

// Returns true when the next piece may not be wholly in the reader yet: call
// read_more then, once nothing still points into its unread bytes.
[[nodiscard]] bool needs_more(const Reader& reader);

// Moves the unread bytes, and the keep bytes before them (at most
// write_unit), to the end of the margin and reads behind them until they
// hold a whole piece and the byte after it, or the input ends. Reports a
// failed read as "passwd: REASON" at once, whatever has been read.
[[nodiscard]] bool read_more(Reader& reader, std::size_t keep);

// Returns the unread bytes.
[[nodiscard]] std::string_view unread(const Reader& reader);

// Takes size unread bytes, which the caller has dealt with, as read.
void skip(Reader& reader, std::size_t size);

// Hands out as text the next line, or piece of a line, as it reads: up to a
// NUL, a CR right before the newline that ends a line taken as part of the
// line end. Returns false when the input is used up. Call only when
// needs_more is false.
[[nodiscard]] bool next_piece(Reader& reader, std::string_view& text);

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
inline constexpr std::size_t write_unit = 1 << 12;

// Returns a writer to fd, that makes its own bytes in made, of capacity
// bytes (at least line_size + write_unit, and at least the size of any lines
// that put_lines is given), and keeps what is left over in rest, of
// write_unit bytes.
[[nodiscard]] Writer start_writer(int fd, char* made, std::size_t capacity, char* rest);

// Adds checked lines, which must stay where they are until the next flush,
// to what goes out; lines that fold lose the CR of each CR LF.
[[nodiscard]] bool put_lines(Writer& writer, std::string_view lines, bool folds);

// Adds "user:hash\n" to what goes out.
[[nodiscard]] bool put_entry(Writer& writer, std::string_view user, std::string_view hash);

// Writes what waits up to the last whole unit of the file. Reports a
// failure as "passwd.tmp: REASON".
[[nodiscard]] bool write_units(Writer& writer);

// Returns the size of what waits when it is one piece that ends at at, else
// 0.
[[nodiscard]] std::size_t waiting_before(const Writer& writer, const char* at);

// Takes what waits, the one piece that waiting_before saw, as now standing
// at to.
void moved_to(Writer& writer, const char* to);

// Copies what waits into rest, so that nothing the writer holds points at
// bytes of others any more.
void keep_rest(Writer& writer);

// write_units and keep_rest.
[[nodiscard]] bool flush_units(Writer& writer);

// Writes everything that waits.
[[nodiscard]] bool flush_all(Writer& writer);
