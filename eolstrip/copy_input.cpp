#include "copy_input.h"

#include "strip_crlf.h"

#include <sys/uio.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <iterator>
#include <string_view>

namespace {

// Each block is read into a ring behind the output still waiting there, and
// its output is taken from where it lies: a block with few CRs as the
// stretches between its CR LF pairs, which moves no byte at all, and one
// with many converted in place by the fastest kernel. The waiting output is
// a list of pieces of the ring, written with writev(2).
//
// The output goes out in whole units of the block size, ending at multiples
// of it in the file, but for the last write: ext4 with large folios spends
// about a seventh more kernel time on writes of other sizes or places, more
// than the whole conversion takes.
constexpr size_t write_unit = copy_block_size;

// Most pieces one writev(2) takes (IOV_MAX on Linux), so the most waiting.
constexpr size_t most_pieces = 1024;

// A block goes out as its stretches when they average this much at least:
// moving as many bytes costs more than writing a piece more. Smaller blocks,
// which cost little to move, go out as one piece unless they have no CR.
constexpr size_t least_stretch = 4096;

// Whether a block of size bytes with crs CRs goes out as its stretches.
constexpr bool few_crs(size_t crs, size_t size)
{
    return crs * least_stretch <= size;
}

// The most pieces one block adds to the waiting output.
constexpr size_t most_block_pieces = copy_block_size / least_stretch + 1;

// The ring holds the output waiting and the block read behind it. When a
// block is read, the output waiting is at most a unit and, its pieces parted
// by a dropped CR or two, spans at most 2 * most_pieces bytes more. So a
// block always fits, behind it or at the front, without reaching the oldest
// byte waiting: with no room before the end of the ring, that byte is more
// than a block past the front, and after the output has wrapped around, all
// of it and a block take less than the ring but for the block's room at its
// end.
char ring[3 * copy_block_size + 2 * most_pieces];

iovec pieces[most_pieces];
size_t piece_count = 0;
size_t waiting = 0;    // bytes in pieces
size_t unit_done = 0;  // bytes of the file's current unit already written

// Adds size bytes at at to the end of the waiting output, as part of the
// last piece when they follow it in memory.
void add_piece(char* at, size_t size)
{
    if (size == 0)
        return;
    waiting += size;
    if (piece_count > 0) {
        iovec& last = pieces[piece_count - 1];
        if (static_cast<char*>(last.iov_base) + last.iov_len == at) {
            last.iov_len += size;
            return;
        }
    }
    pieces[piece_count++] = iovec{at, size};
}

// Takes back the last byte of the waiting output: a CR that ended the last
// block, now seen to come before LF.
void take_back_last_byte()
{
    --waiting;
    if (--pieces[piece_count - 1].iov_len == 0)
        --piece_count;
}

// Drops the first size bytes of the waiting output, once written.
void drop_front(size_t size)
{
    waiting -= size;
    unit_done = (unit_done + size) % write_unit;
    size_t gone = 0;
    while (gone < piece_count && size >= pieces[gone].iov_len)
        size -= pieces[gone++].iov_len;
    if (size > 0) {
        pieces[gone].iov_base = static_cast<char*>(pieces[gone].iov_base) + size;
        pieces[gone].iov_len -= size;
    }
    piece_count -= gone;
    std::memmove(pieces, pieces + gone, piece_count * sizeof *pieces);
}

// Writes the first size bytes of the waiting output to fd, going on after a
// short write, and drops them. Returns true, or false after perror(name).
bool write_front(int fd, const char* name, size_t size)
{
    while (size > 0) {
        size_t count = 0;
        size_t covered = 0;
        while (covered < size)
            covered += pieces[count++].iov_len;
        // The last piece is cut to size for the call.
        const size_t over = covered - size;
        pieces[count - 1].iov_len -= over;
        const ssize_t written = writev(fd, pieces, static_cast<int>(count));
        pieces[count - 1].iov_len += over;
        if (written < 0) {
            std::perror(name);
            return false;
        }
        drop_front(static_cast<size_t>(written));
        size -= static_cast<size_t>(written);
    }
    return true;
}

// The bytes of the waiting output that are decided: all but a CR held at its
// end until the next block shows what follows it.
size_t decided(bool cr_held)
{
    return waiting - (cr_held ? 1 : 0);
}

// Writes as much of the first ready bytes of the waiting output as ends on a
// unit of the file. Returns true, or false after perror(name).
bool write_units(int fd, const char* name, size_t ready)
{
    const size_t reach = unit_done + ready;
    if (reach < write_unit)
        return true;
    return write_front(fd, name, reach - reach % write_unit - unit_done);
}

// Where the next block is read: right behind the output of the last one, so
// that the two join, or at the front of the ring when there is no room for a
// block before its end.
char* read_place(char* behind)
{
    return behind + copy_block_size <= std::end(ring) ? behind : ring;
}

// Reads up to a block from fd to at. Returns true with the number of bytes
// in got (0 at the end of the input), or false after perror("stdin").
bool read_block(int fd, char* at, size_t& got)
{
    const ssize_t n = read(fd, at, copy_block_size);
    if (n < 0) {
        std::perror("stdin");
        return false;
    }
    got = static_cast<size_t>(n);
    return true;
}

// Adds the block as it lies, as the stretches between its CR LF pairs, and
// returns true; or returns false, adding nothing, as soon as it has seen too
// many CRs for that. A CR that ends the block stays in its output.
bool add_stretches(char* block, size_t size)
{
    char* pairs[most_block_pieces - 1];
    size_t pair_count = 0;
    size_t crs = 0;
    char* const end = block + size;
    for (char* p = block;
         (p = static_cast<char*>(std::memchr(p, '\r', static_cast<size_t>(end - p)))) != nullptr;) {
        if (!few_crs(++crs, size))
            return false;
        if (++p != end && *p == '\n')
            pairs[pair_count++] = p - 1;
    }
    char* start = block;
    for (size_t i = 0; i < pair_count; ++i) {
        add_piece(start, static_cast<size_t>(pairs[i] - start));
        start = pairs[i] + 1;
    }
    add_piece(start, static_cast<size_t>(end - start));
    return true;
}

// Converts the block where it lies and adds its output, a CR that ends the
// block at its end. Returns the size of the output.
size_t add_converted(strip_kernel strip, char* block, size_t size)
{
    bool held_cr = false;
    size_t kept = strip(std::string_view(block, size), block, held_cr);
    if (held_cr)
        block[kept++] = '\r';
    add_piece(block, kept);
    return kept;
}

}  // namespace

bool copy_stripping_crlf(int in_fd, int out_fd, const char* out_name)
{
    const strip_kernel strip = fastest_strip_kernel();
    piece_count = 0;
    waiting = 0;
    unit_done = 0;
    char* behind = ring;  // the end of the last block's output
    // A CR that ended the last block ends the waiting output, to be taken
    // back if the next block starts with LF; it is not written before.
    bool last_is_cr = false;
    // Whether the last block held too many CR LF pairs for its stretches,
    // so that the next one is converted without a look for them first.
    bool dense = false;
    for (;;) {
        // Only many short reads make so many pieces; the output then goes
        // out whatever its size, and later writes end on units again.
        if (piece_count + most_block_pieces > most_pieces &&
            !write_front(out_fd, out_name, decided(last_is_cr)))
            return false;
        char* const block = read_place(behind);
        size_t got = 0;
        if (!read_block(in_fd, block, got)) {
            // What was converted is written all the same.
            (void)write_front(out_fd, out_name, decided(last_is_cr));
            return false;
        }
        if (got == 0)
            break;
        if (last_is_cr && *block == '\n')
            take_back_last_byte();
        size_t kept = got;
        if (dense || !add_stretches(block, got)) {
            kept = add_converted(strip, block, got);
            dense = !few_crs(got - kept, got);
        }
        behind = block + kept;
        last_is_cr = block[kept - 1] == '\r';
        if (!write_units(out_fd, out_name, decided(last_is_cr)))
            return false;
    }
    return write_front(out_fd, out_name, waiting);
}
