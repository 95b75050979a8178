#include "copy_input.h"

#include "write_pieces.h"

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
// sizes or places. A read from a file never waits, so each read asks for
// what the unit still lacks and a unit goes out from memory just read.
constexpr size_t write_unit = copy_block_size;

// A block goes out as the stretches between its CR LF pairs, which moves no
// byte, when they average this much at least: moving as many bytes costs
// more than writing a piece more. A denser block is converted in place.
constexpr size_t least_stretch = 4096;

// The most pieces one block adds to the waiting output (a block, a carried CR
// and a read, is shorter than copy_block_size + least_stretch), and the most
// that wait (far below IOV_MAX).
constexpr size_t most_block_pieces = copy_block_size / least_stretch + 1;
constexpr size_t most_pieces = 4 * most_block_pieces;

// The waiting output, less than a unit, with a carried CR and a read behind
// it; the page beyond a unit holds the CRs that stretches leave in place.
constexpr size_t buffer_size = write_unit + 4096;

// One copy. The waiting output is a list of pieces of the buffer, in the
// order of their places, each block's output taken from where it lies. A CR
// that ends a read waits in the buffer, unconverted, as the first byte of the
// next block, which the next read completes behind it.
struct Copy {
    int in_fd;
    int out_fd;
    const char* out_name;
    strip_kernel strip;
    bool whole_units;  // whether the input is a regular file, written in whole units
    char* buffer;      // buffer_size bytes
    char* next;        // where the next block starts: the carried CR, or else end
    char* end;         // where the next read goes
    iovec pieces[most_pieces]{};
    size_t piece_count = 0;
    size_t waiting = 0;  // bytes in pieces
};

// Whether the pieces lie in order in the buffer before the next block and
// hold waiting bytes, and the bytes carried are a CR or none.
[[maybe_unused]] bool in_order(const Copy& copy)
{
    const char* from = copy.buffer;
    size_t sum = 0;
    for (size_t i = 0; i < copy.piece_count; ++i) {
        const auto* at = static_cast<const char*>(copy.pieces[i].iov_base);
        if (at < from || copy.pieces[i].iov_len == 0)
            return false;
        from = at + copy.pieces[i].iov_len;
        sum += copy.pieces[i].iov_len;
    }
    const bool carried_cr = copy.end - copy.next == 1 && *copy.next == '\r';
    return sum == copy.waiting && from <= copy.next && (copy.next == copy.end || carried_cr) &&
           copy.end <= copy.buffer + buffer_size;
}

// Adds size bytes at at to the end of the waiting output, as part of the
// last piece when they follow it in memory.
void add_piece(Copy& copy, char* at, size_t size)
{
    if (size == 0)
        return;
    copy.waiting += size;
    if (copy.piece_count > 0) {
        iovec& last = copy.pieces[copy.piece_count - 1];
        assert(static_cast<char*>(last.iov_base) + last.iov_len <= at);
        if (static_cast<char*>(last.iov_base) + last.iov_len == at) {
            last.iov_len += size;
            return;
        }
    }
    assert(copy.piece_count < most_pieces);
    copy.pieces[copy.piece_count++] = iovec{at, size};
}

// Writes the first size bytes of the waiting output and drops them. Returns
// true, or false after perror(out_name).
bool write_front(Copy& copy, size_t size)
{
    assert(size <= copy.waiting && in_order(copy));
    if (size == 0)
        return true;
    size_t count = 0;
    size_t covered = 0;
    while (covered < size)
        covered += copy.pieces[count++].iov_len;
    // The last piece is cut at size for the write, which leaves it at the cut.
    iovec& last = copy.pieces[count - 1];
    const size_t rest = covered - size;
    last.iov_len -= rest;
    if (!write_pieces(copy.out_fd, {copy.pieces, count}, copy.out_name))
        return false;
    last.iov_len = rest;
    const size_t gone = rest > 0 ? count - 1 : count;
    copy.piece_count -= gone;
    std::memmove(copy.pieces, copy.pieces + gone, copy.piece_count * sizeof *copy.pieces);
    copy.waiting -= size;
    return true;
}

// Makes room behind the carried CR for want bytes more. With no output
// waiting the next block goes to the front, where the memory is still in
// the cache; when it would not fit before the end of the buffer, or its
// pieces not in the list, the waiting output moves to the front as one
// piece, and the carried CR behind it.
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
    const auto carried = static_cast<size_t>(copy.end - copy.next);
    std::memmove(to, copy.next, carried);
    copy.next = to;
    copy.end = to + carried;
    assert(copy.end + want <= copy.buffer + buffer_size);
}

// Adds the block as the stretches between its CR LF pairs and returns where
// its bytes end; or returns nullptr, adding nothing, as soon as it has seen
// too many CRs for that.
char* add_stretches(Copy& copy, char* block, size_t size)
{
    char* pairs[most_block_pieces];
    size_t pair_count = 0;
    size_t crs = 0;
    char* const end = block + size;
    for (char* p = block;
         (p = static_cast<char*>(std::memchr(p, '\r', static_cast<size_t>(end - p)))) != nullptr;) {
        if (++crs * least_stretch > size)
            return nullptr;
        ++p;
        if (p != end && *p == '\n') {
            assert(pair_count + 1 < most_block_pieces);
            pairs[pair_count++] = p - 1;
        }
    }
    char* start = block;
    for (size_t i = 0; i < pair_count; ++i) {
        add_piece(copy, start, static_cast<size_t>(pairs[i] - start));
        start = pairs[i] + 1;
    }
    add_piece(copy, start, static_cast<size_t>(end - start));
    return end;
}

// Converts the block in place with the kernel, adds its output and returns
// where that ends.
char* add_converted(Copy& copy, char* block, size_t size)
{
    const size_t kept = copy.strip(std::string_view(block, size), block);
    assert(kept <= size);
    add_piece(copy, block, kept);
    return block + kept;
}

// Reads behind the carried CR, again when a signal handler interrupts the
// read, and adds the output of the block, the carried CR and the bytes read,
// but for a CR that ends it: that one is carried to the next block, which it
// starts. Returns true with the number of bytes read in got (0 at the end of
// the input), or false after perror("stdin").
bool read_block(Copy& copy, size_t& got)
{
    assert(!copy.whole_units || copy.waiting < write_unit);
    const size_t want = copy.whole_units ? write_unit - copy.waiting : copy_block_size;
    make_room(copy, want);
    ssize_t n = 0;
    do
        n = read(copy.in_fd, copy.end, want);
    while (n < 0 && errno == EINTR);
    if (n < 0) {
        std::perror("stdin");
        return false;
    }
    got = static_cast<size_t>(n);
    if (got == 0)
        return true;
    char* const block = copy.next;
    copy.end += got;
    const size_t carried = copy.end[-1] == '\r' ? 1 : 0;
    const auto size = static_cast<size_t>(copy.end - block) - carried;
    char* used = add_stretches(copy, block, size);
    if (used == nullptr)
        used = add_converted(copy, block, size);
    if (carried > 0)
        *used = '\r';  // behind the output, where the next read joins it
    copy.next = used;
    copy.end = used + carried;
    assert(in_order(copy));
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

}  // namespace

bool copy_stripping_crlf(int in_fd, int out_fd, const char* out_name, strip_kernel strip,
                         bool input_is_file)
{
    // Static: no stack limit bears on it and no allocation can fail. Only
    // this function hands it out, to one copy at a time.
    alignas(4096) static char buffer[buffer_size];
    Copy copy{in_fd, out_fd, out_name, strip, input_is_file, buffer, buffer, buffer};
    size_t got = 0;
    bool read_ok = false;
    while ((read_ok = read_block(copy, got)) && got > 0) {
        if (!write_ready(copy))
            return false;
    }
    // The input has ended, or a read failed: a carried CR is the last byte.
    add_piece(copy, copy.next, static_cast<size_t>(copy.end - copy.next));
    copy.next = copy.end;
    return write_front(copy, copy.waiting) && read_ok;
}
