#include "copy_input.h"

#include <sys/uio.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

// From a regular file the output goes out in whole units of the block size,
// ending at multiples of it in the file, but for the last write: ext4 with
// large folios spends about a seventh more kernel time on writes of other
// sizes or places, more than the whole conversion takes. There, where a read
// never waits for input to come, each read asks for what the unit still
// lacks, so that a unit goes out from memory just read; all that moves is
// the byte a held CR can add beyond it.
constexpr size_t write_unit = copy_block_size;

// A block goes out as the stretches between its CR LF pairs, which moves no
// byte, when they average this much at least: moving as many bytes costs
// more than writing a piece more. A denser block is converted in place.
constexpr size_t least_stretch = 4096;

// Whether a block of size bytes with crs CRs goes out as its stretches.
constexpr bool few_crs(size_t crs, size_t size)
{
    return crs * least_stretch <= size;
}

// The most pieces one block adds to the waiting output, and the most that
// wait (far below the IOV_MAX of writev(2)).
constexpr size_t most_block_pieces = copy_block_size / least_stretch + 1;
constexpr size_t most_pieces = 4 * most_block_pieces;

// The buffer holds the waiting output, less than a unit, with the blocks
// read behind it; beyond a unit there is a page for the CRs that stretches
// leave in place and for a held CR.
constexpr size_t buffer_size = write_unit + 4096;

// The buffer's memory: static, so that no stack limit bears on it and no
// allocation can fail. The copy that uses it keeps its state in a Copy.
alignas(4096) char buffer_memory[buffer_size];

// One copy. The waiting output is a list of pieces of the buffer in the order
// of their places, written with writev(2); each block's output is taken from
// where it lies. A CR that ends a block is in no piece: it waits in held_cr
// until the next block shows what follows, as the byte in front of it.
// Where the input is a regular file, the waiting output is always less than
// a unit before a read.
struct Copy {
    int in_fd;
    int out_fd;
    const char* out_name;
    strip_kernel strip;
    bool whole_units;  // whether the input is a regular file, written in whole units
    char* buffer;      // buffer_size bytes
    char* end;         // where the next block goes: behind the last, a held CR at end[-1]
    iovec pieces[most_pieces]{};
    size_t piece_count = 0;
    size_t waiting = 0;    // bytes in pieces
    bool held_cr = false;  // a CR that ended the last block, not yet decided
};

// Adds size bytes at at to the end of the waiting output, as part of the
// last piece when they follow it in memory.
void add_piece(Copy& copy, char* at, size_t size)
{
    if (size == 0)
        return;
    assert(at >= copy.buffer && at + size <= copy.buffer + buffer_size);
    copy.waiting += size;
    if (copy.piece_count > 0) {
        iovec& last = copy.pieces[copy.piece_count - 1];
        if (static_cast<char*>(last.iov_base) + last.iov_len == at) {
            last.iov_len += size;
            return;
        }
    }
    assert(copy.piece_count < most_pieces);
    copy.pieces[copy.piece_count++] = iovec{at, size};
}

// Drops the first size bytes of the waiting output, once written.
void drop_front(Copy& copy, size_t size)
{
    copy.waiting -= size;
    size_t gone = 0;
    while (gone < copy.piece_count && size >= copy.pieces[gone].iov_len)
        size -= copy.pieces[gone++].iov_len;
    if (size > 0) {
        copy.pieces[gone].iov_base = static_cast<char*>(copy.pieces[gone].iov_base) + size;
        copy.pieces[gone].iov_len -= size;
    }
    copy.piece_count -= gone;
    std::memmove(copy.pieces, copy.pieces + gone, copy.piece_count * sizeof *copy.pieces);
}

// Writes the first size bytes of the waiting output, going on after a short
// or interrupted write, and drops them. Returns true, or false after perror(out_name).
bool write_front(Copy& copy, size_t size)
{
    assert(size <= copy.waiting);
    while (size > 0) {
        size_t count = 0;
        size_t covered = 0;
        while (covered < size)
            covered += copy.pieces[count++].iov_len;
        // The last piece is cut to size for the call.
        const size_t over = covered - size;
        copy.pieces[count - 1].iov_len -= over;
        const ssize_t written = writev(copy.out_fd, copy.pieces, static_cast<int>(count));
        copy.pieces[count - 1].iov_len += over;
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0) {
            std::perror(copy.out_name);
            return false;
        }
        drop_front(copy, static_cast<size_t>(written));
        size -= static_cast<size_t>(written);
    }
    return true;
}

// Writes what the last read brought: the whole waiting output where the next
// read may wait for input that is slow to come, else a unit once there is
// one. Returns true, or false after perror(out_name).
bool write_ready(Copy& copy)
{
    return write_front(copy,
                       copy.whole_units ? copy.waiting - copy.waiting % write_unit : copy.waiting);
}

// Makes room behind the last block for want bytes more. With no output
// waiting the block goes to the front, where the memory is still in the
// cache; when it would not fit before the end of the buffer, or its pieces
// not in the list, the waiting output moves to the front as one piece, and
// a held CR behind it.
void make_room(Copy& copy, size_t want)
{
    if (copy.waiting > 0 && copy.end + want <= copy.buffer + buffer_size &&
        copy.piece_count + most_block_pieces <= most_pieces)
        return;
    char* to = copy.buffer;
    for (size_t i = 0; i < copy.piece_count; ++i) {
        std::memmove(to, copy.pieces[i].iov_base, copy.pieces[i].iov_len);
        to += copy.pieces[i].iov_len;
    }
    copy.piece_count = 0;
    copy.waiting = 0;
    add_piece(copy, copy.buffer, static_cast<size_t>(to - copy.buffer));
    if (copy.held_cr)
        *to++ = '\r';
    copy.end = to;
    assert(copy.end + want <= copy.buffer + buffer_size);
}

// Adds the block as the stretches between its CR LF pairs and returns true;
// or returns false, adding nothing, as soon as it has seen too many CRs for
// that. The CR held before it, in the byte in front of it, goes out unless
// the block begins with LF; a CR that ends it is held.
bool add_stretches(Copy& copy, char* block, size_t size)
{
    char* pairs[most_block_pieces];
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
    char* start = copy.held_cr && *block != '\n' ? block - 1 : block;
    copy.held_cr = end[-1] == '\r';
    copy.end = end;
    for (size_t i = 0; i < pair_count; ++i) {
        add_piece(copy, start, static_cast<size_t>(pairs[i] - start));
        start = pairs[i] + 1;
    }
    add_piece(copy, start, static_cast<size_t>(end - start) - (copy.held_cr ? 1 : 0));
    return true;
}

// Converts the block in place with the kernel, its output starting at the
// byte in front of it with a CR held, and adds that output. The next block
// goes behind it, and a CR that ends this one in front of that.
void add_converted(Copy& copy, char* block, size_t size)
{
    char* const out = block - (copy.held_cr ? 1 : 0);
    const size_t kept = copy.strip(std::string_view(block, size), out, copy.held_cr);
    assert(kept <= size + 1);
    add_piece(copy, out, kept);
    copy.end = out + kept;
    if (copy.held_cr)
        *copy.end++ = '\r';
}

// Reads the next block behind the last, again when a signal handler
// interrupts the read, and adds its output. Returns true with the number of
// bytes read in got (0 at the end of the input), or false after
// perror("stdin").
bool read_block(Copy& copy, size_t& got)
{
    assert(!copy.whole_units || copy.waiting < write_unit);
    const size_t want = copy.whole_units ? write_unit - copy.waiting : copy_block_size;
    make_room(copy, want);
    char* const block = copy.end;
    ssize_t n = 0;
    do
        n = read(copy.in_fd, block, want);
    while (n < 0 && errno == EINTR);
    if (n < 0) {
        std::perror("stdin");
        return false;
    }
    got = static_cast<size_t>(n);
    if (got == 0)
        return true;
    if (!add_stretches(copy, block, got))
        add_converted(copy, block, got);
    return true;
}

}  // namespace

bool copy_stripping_crlf(int in_fd, int out_fd, const char* out_name, strip_kernel strip,
                         bool input_is_file)
{
    Copy copy{in_fd, out_fd, out_name, strip, input_is_file, buffer_memory, buffer_memory};
    for (;;) {
        size_t got = 0;
        if (!read_block(copy, got)) {
            // Every byte read is written all the same, a CR held as it is.
            if (copy.held_cr)
                add_piece(copy, copy.end - 1, 1);
            (void)write_front(copy, copy.waiting);
            return false;
        }
        if (got == 0)
            break;
        if (!write_ready(copy))
            return false;
    }
    // The input has ended: a CR still held is the last byte.
    if (copy.held_cr)
        add_piece(copy, copy.end - 1, 1);
    return write_front(copy, copy.waiting);
}
