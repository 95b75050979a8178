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
// sizes or places, more than the whole conversion takes. The rest of a unit
// waits for the next block only there, where that read never waits for input
// to come.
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

// The buffer holds the output still waiting, less than a unit, and behind it
// a byte for a CR held before the next block and the block. Its several
// blocks let the waiting output move to the front only once every few blocks.
constexpr size_t buffer_size = 4 * copy_block_size;
static_assert(buffer_size >= write_unit + 1 + copy_block_size);

// The buffer's memory: static, so that no stack limit bears on it and no
// allocation can fail. The copy that uses it keeps its state in a Copy.
alignas(4096) char buffer_memory[buffer_size];

// One copy. The waiting output is a list of pieces of the buffer in the order
// of their places, written with writev(2); each block is read behind the
// last, and its output taken from where it lies. A CR that ends a block is
// in no piece: it waits in held_cr until the next block shows what follows.
struct Copy {
    int in_fd;
    int out_fd;
    const char* out_name;
    strip_kernel strip;
    bool keep_rest;  // whether the rest of a unit may wait for the next read
    char* buffer;    // buffer_size bytes
    char* end;       // the end of the last block's bytes in the buffer
    iovec pieces[most_pieces]{};
    size_t piece_count = 0;
    size_t waiting = 0;    // bytes in pieces
    size_t unit_done = 0;  // bytes of the file's current unit already written
    bool held_cr = false;  // a CR that ended the last block, not yet decided
};

// Adds size bytes at at to the end of the waiting output, as part of the
// last piece when they follow it in memory.
void add_piece(Copy& copy, char* at, size_t size)
{
    if (size == 0)
        return;
    assert(at >= copy.buffer && at + size <= copy.end + 1);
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
    copy.unit_done = (copy.unit_done + size) % write_unit;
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
// read may wait for input that is slow to come, else as much of it as ends on
// a unit of the file. Returns true, or false after perror(out_name).
bool write_ready(Copy& copy)
{
    if (!copy.keep_rest)
        return write_front(copy, copy.waiting);
    const size_t reach = copy.unit_done + copy.waiting;
    return write_front(copy, reach - reach % write_unit - copy.unit_done);
}

// Makes room for the next block behind the last: with no output waiting the
// block goes to the front, where the memory is still in the cache; when it
// would not fit before the end of the buffer, or its pieces not in the list,
// the waiting output moves to the front of the buffer as one piece.
void make_room(Copy& copy)
{
    assert(copy.waiting < write_unit && (copy.keep_rest || copy.waiting == 0));
    if (copy.waiting == 0) {
        assert(copy.piece_count == 0);
        copy.end = copy.buffer;
        return;
    }
    if (copy.end + 1 + copy_block_size <= copy.buffer + buffer_size &&
        copy.piece_count + most_block_pieces <= most_pieces)
        return;
    char* to = copy.buffer;
    for (size_t i = 0; i < copy.piece_count; ++i) {
        std::memmove(to, copy.pieces[i].iov_base, copy.pieces[i].iov_len);
        to += copy.pieces[i].iov_len;
    }
    copy.piece_count = 0;
    copy.waiting = 0;
    copy.end = to;
    add_piece(copy, copy.buffer, static_cast<size_t>(to - copy.buffer));
}

// Adds the block as the stretches between its CR LF pairs and returns true;
// or returns false, adding nothing, as soon as it has seen too many CRs for
// that. The CR held before it, unless the block begins with LF, goes into the
// byte in front of it; a CR that ends it is held.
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
    char* start = block;
    if (copy.held_cr && *block != '\n')
        *--start = '\r';
    copy.held_cr = end[-1] == '\r';
    for (size_t i = 0; i < pair_count; ++i) {
        add_piece(copy, start, static_cast<size_t>(pairs[i] - start));
        start = pairs[i] + 1;
    }
    add_piece(copy, start, static_cast<size_t>(end - start) - (copy.held_cr ? 1 : 0));
    return true;
}

// Converts the block in place with the kernel, its output starting at the
// byte in front of it with a CR held, and adds that output.
void add_converted(Copy& copy, char* block, size_t size)
{
    char* const out = block - (copy.held_cr ? 1 : 0);
    const size_t kept = copy.strip(std::string_view(block, size), out, copy.held_cr);
    assert(kept <= size + 1);
    add_piece(copy, out, kept);
}

// Reads up to a block behind the last one, again when a signal handler
// interrupts the read, and adds its output. Returns true
// with the number of bytes read in got (0 at the end of the input), or false
// after perror("stdin").
bool read_block(Copy& copy, size_t& got)
{
    make_room(copy);
    char* const block = copy.end + 1;
    assert(block + copy_block_size <= copy.buffer + buffer_size);
    ssize_t n = 0;
    do
        n = read(copy.in_fd, block, copy_block_size);
    while (n < 0 && errno == EINTR);
    if (n < 0) {
        std::perror("stdin");
        return false;
    }
    got = static_cast<size_t>(n);
    if (got == 0)
        return true;
    copy.end = block + got;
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
            // What was converted is written all the same.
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
        *copy.end = '\r';
    add_piece(copy, copy.end, copy.held_cr ? 1 : 0);
    return write_front(copy, copy.waiting);
}
