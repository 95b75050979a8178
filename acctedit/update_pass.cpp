#include "update_pass.h"

#include "hash.h"
#include "password_line.h"
#include "replace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

constexpr std::size_t longest_piece = line_size - 1;

// Checked bytes that are waiting to go out when a gap opens before the rest
// of the block: less is moved up to close the gap, more is written first.
constexpr std::size_t move_limit = 1 << 16;

// The state of one pass over the password file.
struct Pass {
    Block& block;
    int temp;
    const UpdateRequest& request;
    bool found = false;  // the user's entry has been handled
};

// Writes the checked bytes of the block that have not gone out yet.
[[nodiscard]] bool write_output(Pass& pass)
{
    Block& block = pass.block;
    const bool written =
        write_temp_file(pass.temp, {block.data + block.out_begin, block.out - block.out_begin});
    block.out_begin = block.out;
    return written;
}

// Passes the next size unread bytes, lines that go out unchanged, to the
// output.
[[nodiscard]] bool keep(Pass& pass, std::size_t size)
{
    Block& block = pass.block;
    if (block.out != block.begin) {
        // A line was dropped or shortened before these bytes.
        if (block.out - block.out_begin >= move_limit && !write_output(pass))
            return false;
        if (block.out == block.out_begin)
            block.out_begin = block.out = block.begin;
        else
            std::memmove(block.data + block.out, block.data + block.begin, size);
    }
    block.out += size;
    block.begin += size;
    return true;
}

// Puts "user:hash\n" in the output in the place of the line just handed
// out, or writes it on its own when it is longer than what the line left.
[[nodiscard]] bool write_entry(Pass& pass, std::string_view user, std::string_view hash)
{
    Block& block = pass.block;
    const std::size_t size = user.size() + 1 + hash.size() + 1;
    if (block.out + size <= block.begin) {
        // user and hash stand at or after out, in this order, so each is
        // read before the bytes it stood on are written.
        char* at = block.data + block.out;
        std::memmove(at, user.data(), user.size());
        at[user.size()] = ':';
        std::memmove(at + user.size() + 1, hash.data(), hash.size());
        at[size - 1] = '\n';
        block.out += size;
        return true;
    }
    // A piece of a line or a last line without newline, or a new entry.
    static char entry[line_size + hash_size + 2];
    std::memcpy(entry, user.data(), user.size());
    entry[user.size()] = ':';
    std::memcpy(entry + user.size() + 1, hash.data(), hash.size());
    entry[size - 1] = '\n';
    if (!write_output(pass) || !write_temp_file(pass.temp, {entry, size}))
        return false;
    block.out_begin = block.out = block.begin;
    return true;
}

// Returns true when the password given matches the stored hash.
[[nodiscard]] bool check_password(const char* password, std::string_view stored)
{
    // A piece of a line is shorter than line_size, so it always fits.
    static char hash[line_size];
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
           write_entry(pass, entry.user, pass.request.new_hash);
}

// Judges a line that is not plainly one that goes out unchanged: an entry of
// another user goes out in normal form, the user's gets the request.
[[nodiscard]] bool judge_line(Pass& pass, const Line& line)
{
    PasswordEntry entry{};
    if (!split_line(line.text, entry)) {
        log("error while reading file '%s' - aborted", passwd_name);
        return false;
    }
    if (entry.user != pass.request.user)
        return write_entry(pass, entry.user, entry.hash);
    return apply_to_entry(pass, entry);
}

// Takes every line of the password file through the pass.
[[nodiscard]] bool copy_entries(Pass& pass)
{
    Block& block = pass.block;
    for (;;) {
        if (needs_refill(block) && !(write_output(pass) && refill(block)))
            return false;
        const std::size_t normal = count_normal_lines(unread(block), pass.request.user);
        if (normal > 0) {
            if (!keep(pass, normal))
                return false;
            continue;
        }
        Line line;
        if (!next_line(block, line))
            return true;
        if (!judge_line(pass, line))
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
    static char data[1 << 20];
    Block block = start_block(passwd, data, sizeof data);
    Pass pass{block, temp, request};
    if (passwd < 0)
        log("file '%s' doesn't exist - created", passwd_name);
    else if (!copy_entries(pass))
        return false;
    if (!pass.found) {
        if (request.mode != UpdateMode::add) {
            log("user '%.*s' not found - aborted", static_cast<int>(request.user.size()),
                request.user.data());
            return false;
        }
        if (!write_entry(pass, request.user, request.new_hash))
            return false;
    }
    return write_output(pass);
}

Block start_block(int fd, char* data, std::size_t capacity)
{
    Block block;
    block.fd = fd;
    block.data = data;
    block.capacity = capacity;
    block.at_end = fd < 0;
    return block;
}

bool needs_refill(const Block& block)
{
    // A full piece and the one byte after it, which tells whether a CR that
    // ends the piece is that of a CR LF.
    return !block.at_end && block.end - block.begin <= longest_piece;
}

bool refill(Block& block)
{
    const std::size_t kept = block.end - block.begin;
    std::memmove(block.data, block.data + block.begin, kept);
    block.begin = 0;
    block.end = kept;
    block.out_begin = block.out = 0;
    for (;;) {
        const ssize_t n = read(block.fd, block.data + kept, block.capacity - kept);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            std::perror(passwd_name);
            return false;
        }
        block.at_end = n == 0;
        block.end += static_cast<std::size_t>(n);
        return true;
    }
}

std::string_view unread(const Block& block)
{
    return {block.data + block.begin, block.end - block.begin};
}

bool next_line(Block& block, Line& line)
{
    char* start = block.data + block.begin;
    const std::size_t left = block.end - block.begin;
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
    } else if (length == longest_piece && start[length - 1] == '\r' && size < left &&
               start[size] == '\n') {
        // The LF of this CR LF is the first byte after a full piece.
        start[length - 1] = '\n';
        ++size;
    }
    line.text = {start, length};
    line.raw = {start, size};
    block.begin += size;
    return true;
}
