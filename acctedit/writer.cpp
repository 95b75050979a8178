// The writer of the temporary file: pieces gathered into one write per block.

#include "writer.h"

#include "argv0.h"
#include "file_names.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// At namespace scope: a static inside start_writer would need the C++
// runtime's guard.
Writer the_writer;

// Adds the size bytes the writer has just made at the end of its own.
[[nodiscard]] bool add_made(Writer& writer, std::size_t size)
{
    writer.made_size += size;
    if (!writer.out.add(writer.made + writer.made_size - size, size)) {
        std::perror(temp_name);
        return false;
    }
    return true;
}

// Makes room for size more bytes of the writer's own, writing what waits
// first should a block give more than the room that is planned for it.
[[nodiscard]] bool make_room(Writer& writer, std::size_t size)
{
    if (writer.made_size + size > Writer::made_capacity && !flush(writer))
        return false;
    if (size > Writer::made_capacity) {
        errno = ENOBUFS;
        std::perror(temp_name);
        return false;
    }
    return true;
}

}  // namespace

Writer& start_writer(int fd)
{
    Writer& writer = the_writer;
    writer.fd = fd;
    writer.fold = fastest(strip_kernels()).function;
    writer.out.clear();
    writer.made_size = 0;
    return writer;
}

bool put_lines(Writer& writer, std::string_view lines, bool folds)
{
    if (!folds && lines.size() >= copy_below) {
        if (!writer.out.add(lines.data(), lines.size())) {
            std::perror(temp_name);
            return false;
        }
        return true;
    }
    if (!make_room(writer, lines.size()))
        return false;
    char* at = writer.made + writer.made_size;
    if (folds)
        return add_made(writer, writer.fold(lines, at));
    std::memcpy(at, lines.data(), lines.size());
    return add_made(writer, lines.size());
}

bool put_entry(Writer& writer, std::string_view user, std::string_view hash)
{
    // A CR LF reads as one character of a line, and a piece holds at most
    // line_size - 1 of them: an entry longer than that would make every
    // later run refuse the file.
    const std::size_t line = user.size() + 1 + hash.size() + 1;
    if (line > line_size - 1) {
        log("error while reading file '%s' - aborted", passwd_name);
        return false;
    }
    // The hash's own CR and a lone LF would read back as a line end.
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

bool flush(Writer& writer)
{
    if (!writer.out.write_front(writer.fd, writer.out.waiting)) {
        std::perror(temp_name);
        return false;
    }
    writer.made_size = 0;
    return true;
}
