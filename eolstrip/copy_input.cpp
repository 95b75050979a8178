// eolstrip's copy of standard input into OUTFILE, CR LF turned into LF.

#include "copy_input.h"

#include "write_pieces.h"

#include <sys/uio.h>
#include <unistd.h>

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
// that wait.
constexpr size_t most_block_pieces = copy_block_size / least_stretch + 1;
constexpr size_t most_pieces = 4 * most_block_pieces;
static_assert(most_pieces <= WriteList::capacity);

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
    strip_function strip;
    bool input_is_file;  // a regular file, whose output goes out in whole units
    char* buffer;        // buffer_size bytes
    char* next;          // where the next block starts: the carried CR, or else end
    char* end;           // where the next read goes
    WriteList& out;
    bool refused = false;  // the list of pieces refused one: the copy has failed
};

// Whether the pieces lie in order in the buffer before the next block and
// hold waiting bytes, and the bytes carried are a CR or none: what each step
// of the copy leaves, checked after each block.
bool in_order(const Copy& copy)
{
    const char* from = copy.buffer;
    size_t sum = 0;
    for (size_t i = 0; i < copy.out.size(); ++i) {
        const iovec& piece = copy.out.pieces[i];
        const auto* at = static_cast<const char*>(piece.iov_base);
        if (at < from || piece.iov_len == 0)
            return false;
        from = at + piece.iov_len;
        sum += piece.iov_len;
    }
    const bool carried_cr = copy.end - copy.next == 1 && *copy.next == '\r';
    return sum == copy.out.waiting && from <= copy.next && (copy.next == copy.end || carried_cr) &&
           copy.end <= copy.buffer + buffer_size;
}

// Adds size bytes at at to the end of the waiting output. Returns true, or
// false with refused set and errno ENOBUFS, should the list of pieces be
// full, which the room made for each block rules out.
bool add_piece(Copy& copy, char* at, size_t size)
{
    if (!copy.out.add(at, size))
        copy.refused = true;
    return !copy.refused;
}

// Makes room behind the carried CR for want bytes more. With no output
// waiting the next block goes to the front, where the memory is still in
// the cache; when it would not fit before the end of the buffer, or its
// pieces not in the list, the waiting output moves to the front as one
// piece, and the carried CR behind it. Returns false with refused set and
// errno ENOBUFS should the room still be short, which the sizes rule out.
bool make_room(Copy& copy, size_t want)
{
    if (copy.out.waiting > 0 && copy.end + want <= copy.buffer + buffer_size &&
        copy.out.size() + most_block_pieces <= most_pieces)
        return true;
    char* to = copy.buffer;
    for (size_t i = 0; i < copy.out.size(); ++i) {
        std::memmove(to, copy.out.pieces[i].iov_base, copy.out.pieces[i].iov_len);
        to += copy.out.pieces[i].iov_len;
    }
    copy.out.clear();
    // One piece, in a list just emptied: it always fits.
    (void)copy.out.add(copy.buffer, static_cast<size_t>(to - copy.buffer));
    const auto carried = static_cast<size_t>(copy.end - copy.next);
    std::memmove(to, copy.next, carried);
    copy.next = to;
    copy.end = to + carried;
    if (copy.end + want > copy.buffer + buffer_size) {
        errno = ENOBUFS;
        copy.refused = true;
    }
    return !copy.refused;
}

// Adds the output of the block and sets end to where its bytes end: the
// stretches between its CR LF pairs, or, as soon as it has seen too many CRs
// for that, the block converted in place with the kernel. Returns true, or
// false as add_piece does.
bool add_block(Copy& copy, char* block, size_t size, char*& end)
{
    // No more pairs than CRs, which stay below most_block_pieces in a block
    // of the planned size; a longer one, which the reads rule out, goes in
    // place.
    static_assert((copy_block_size + 1) / least_stretch < most_block_pieces);
    char* pairs[most_block_pieces];
    size_t pair_count = 0;
    size_t crs = size > copy_block_size + 1 ? size : 0;
    end = block + size;
    for (char* p = block;
         (p = static_cast<char*>(std::memchr(p, '\r', static_cast<size_t>(end - p)))) != nullptr;) {
        if (++crs * least_stretch > size) {
            const size_t kept = copy.strip(std::string_view(block, size), block);
            end = block + kept;
            return add_piece(copy, block, kept);
        }
        ++p;
        if (p != end && *p == '\n')
            pairs[pair_count++] = p - 1;
    }
    char* start = block;
    for (size_t i = 0; i < pair_count; ++i) {
        if (!add_piece(copy, start, static_cast<size_t>(pairs[i] - start)))
            return false;
        start = pairs[i] + 1;
    }
    return add_piece(copy, start, static_cast<size_t>(end - start));
}

// Reads behind the carried CR, again when a signal handler interrupts the
// read, and adds the output of the block, the carried CR and the bytes read,
// but for a CR that ends it: that one is carried to the next block, which it
// starts. Returns true with the number of bytes read in got (0 at the end of
// the input), or false after perror("stdin") or as add_piece does.
bool read_block(Copy& copy, size_t& got)
{
    // Less than a unit waits from a regular file: write_ready sees to it.
    const size_t want = copy.input_is_file && copy.out.waiting < write_unit
                            ? write_unit - copy.out.waiting
                            : copy_block_size;
    if (!make_room(copy, want))
        return false;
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
    char* used = nullptr;
    if (!add_block(copy, block, size, used))
        return false;
    if (carried > 0)
        *used = '\r';  // behind the output, where the next read joins it
    copy.next = used;
    copy.end = used + carried;
    if (!in_order(copy)) {
        errno = EFAULT;
        copy.refused = true;
    }
    return !copy.refused;
}

// Writes what the last read brought: the whole waiting output where the next
// read may wait for input that is slow to come, else a unit once there is
// one. Returns true, or false with errno set.
bool write_ready(Copy& copy)
{
    const size_t waiting = copy.out.waiting;
    const size_t size = copy.input_is_file ? waiting - waiting % write_unit : waiting;
    return copy.out.write_front(copy.out_fd, size);
}

// Copies until the input ends, or a read fails (reported, read_ok then
// false), and writes all that was read. Returns false with errno set when
// the output could not take it.
bool copy_all(Copy& copy, bool& read_ok)
{
    size_t got = 0;
    while ((read_ok = read_block(copy, got)) && got > 0) {
        if (!write_ready(copy))
            return false;
    }
    // The input has ended, or a read failed: a carried CR is the last byte.
    if (copy.refused || !add_piece(copy, copy.next, static_cast<size_t>(copy.end - copy.next)))
        return false;
    copy.next = copy.end;
    return copy.out.write_front(copy.out_fd, copy.out.waiting);
}

}  // namespace

bool copy_stripping_crlf(int in_fd, int out_fd, const char* out_name, strip_function strip,
                         bool input_is_file)
{
    // Static: no stack limit bears on it and no allocation can fail. Only
    // this function hands it out, to one copy at a time.
    alignas(4096) static char buffer[buffer_size];
    WriteList out;
    Copy copy{in_fd, out_fd, strip, input_is_file, buffer, buffer, buffer, out};
    bool read_ok = false;
    if (!copy_all(copy, read_ok)) {
        std::perror(out_name);
        return false;
    }
    return read_ok;
}
