// The writer of the temporary file: the bytes that are to go out, in order,
// as pieces that point at long runs of checked lines where the reader holds
// them, or at bytes the writer made itself (entries, folded lines, short
// runs of checked lines). All of it goes out in one gather write before the
// reader reads again (reader.h), which overwrites the lines pointed at.

#pragma once

#include "password_line.h"
#include "strip_crlf.h"
#include "write_pieces.h"

#include <cstddef>
#include <string_view>

// The most the reader hands out at a time: a block of input.
inline constexpr std::size_t block_size = std::size_t{1} << 20;

// Runs of checked lines shorter than this are copied rather than pointed at,
// so that the pieces stay few and long.
inline constexpr std::size_t copy_below = std::size_t{1} << 12;

struct Writer {
    // The lines of a whole block fit beside an entry.
    static constexpr std::size_t made_capacity = block_size + line_size;
    // A piece pointed at is a run of at least copy_below bytes, and what the
    // writer makes between two such runs joins into one piece: a block needs
    // no write for want of pieces.
    static_assert(2 * (block_size / copy_below + 1) <= WriteList::capacity);

    int fd = -1;
    strip_function fold = nullptr;  // drops the CR of each CR LF of folded lines
    WriteList out;
    std::size_t made_size = 0;
    char made[made_capacity];  // bytes of its own making, made[0, made_size)
};

// Returns the one writer of a run, emptied, writing to fd and folding with
// the fastest kernel here. It is static: a megabyte would be too much for a
// stack that ulimit -s has made small.
[[nodiscard]] Writer& start_writer(int fd);

// Adds checked lines to what goes out: a long run as it stands, which must
// stay where it is until the next flush; lines that fold, without the CR of
// each CR LF, and a short run, as copies. Reports a failure as
// "passwd.tmp: REASON".
[[nodiscard]] bool put_lines(Writer& writer, std::string_view lines, bool folds);

// Adds "user:hash\n" to what goes out, or "user:hash\r\n" when the hash ends
// in CR, so that the line reads back as the same entry. An entry no read
// takes back whole fails, as a line that cannot be read.
[[nodiscard]] bool put_entry(Writer& writer, std::string_view user, std::string_view hash);

// Writes everything that waits and empties the writer. Reports a failure as
// "passwd.tmp: REASON".
[[nodiscard]] bool flush(Writer& writer);
