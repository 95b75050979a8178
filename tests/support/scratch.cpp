/*
 * Gives tests a directory of their own and the file operations to fill and inspect it. Setting up
 * aborts the test when it fails, since later checks would mean nothing, while the queries return a
 * plain value such as false, 0 or an empty string.
 */
#include "scratch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

ScratchDir::ScratchDir()
{
    const char* tmp = std::getenv("TMPDIR");
    // mkdtemp replaces the X's in place, so it needs a writable string, which then holds the real
    // name.
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/acctkit-test-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        std::abort();
    }
    path = pattern;
}

ScratchDir::~ScratchDir()
{
    // Tests make files read-only or hand the folder to another user; the
    // folder's owner can still remove all of it.
    std::error_code ignored;
    // The overload with an error code reports failure without throwing; an exception leaving a
    // destructor would end the process.
    std::filesystem::remove_all(path, ignored);
}

bool file_exists(const std::string& path)
{
    struct stat st = {};
    // lstat does not follow links, so a dangling symbolic link counts as existing.
    return lstat(path.c_str(), &st) == 0;
}

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const std::string& path, const std::string& bytes, mode_t mode)
{
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            std::perror(path.c_str());
            std::abort();
        }
    }
    // The umask limits the mode a new file is created with; chmod sets exactly the one asked for.
    if (chmod(path.c_str(), mode) != 0) {
        std::perror(path.c_str());
        std::abort();
    }
}

mode_t file_mode(const std::string& path)
{
    struct stat st = {};
    if (lstat(path.c_str(), &st) != 0)
        return 0;
    // Drops the file type: 0100644 becomes 0644.
    return st.st_mode & 07777;
}

std::string real_path(const std::string& path)
{
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) != nullptr ? resolved : path;
}

bool running_as_root()
{
    return geteuid() == 0;
}

std::string large_file_skip(const std::string& dir, unsigned long long bytes)
{
    if (sizeof(long) > 4)
        return "a 64-bit build has 64-bit file offsets whatever its flags";
    struct statvfs disk = {};
    if (statvfs(dir.c_str(), &disk) != 0) {
        std::perror(dir.c_str());
        std::abort();
    }
    const unsigned long long room = static_cast<unsigned long long>(disk.f_bavail) * disk.f_frsize;
    // Asks for 1 GiB beyond the file. The shift drops any part of a GiB, which the 2 makes up for:
    // 4.5 GiB gives 4 + 2 = 6.
    if (room < bytes + (1ULL << 30))
        return "needs " + std::to_string((bytes >> 30) + 2) + " GiB free in " + dir;
    return {};
}

void write_sparse_file(const std::string& path, unsigned long long size,
                       const std::vector<std::pair<unsigned long long, std::string>>& pieces)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // ftruncate sets the length without writing data, leaving a hole that reads as zeros. After a
    // failure the && skips later calls, so errno still tells of the first.
    bool done = fd >= 0 && ftruncate(fd, static_cast<off_t>(size)) == 0;
    for (const auto& [offset, bytes] : pieces) {
        done = done && pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset)) ==
                           static_cast<ssize_t>(bytes.size());
    }
    if (!done || close(fd) != 0) {
        std::perror(path.c_str());
        std::abort();
    }
}
