#pragma once

// Scratch directories and small file helpers for end-to-end tests.

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

// A fresh empty directory under $TMPDIR (or /tmp), removed with everything in
// it when the value goes out of scope.
struct ScratchDir {
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    [[nodiscard]] std::string file(const std::string& name) const { return path + "/" + name; }

    std::string path;
};

[[nodiscard]] bool file_exists(const std::string& path);  // lstat succeeds
[[nodiscard]] std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes, mode_t mode = 0644);
[[nodiscard]] mode_t file_mode(const std::string& path);  // permission bits, or 0 when missing

// path with every symbolic link in it resolved, as the kernel names the file
// in /proc and strace shows it, or path itself when it cannot be resolved.
[[nodiscard]] std::string real_path(const std::string& path);

// Why a test of a file past 2 or 4 GiB, which needs bytes of free disk in dir,
// does not run here, or "" where it runs: only a build whose file offsets
// have 32 bits unless it asks for more (a 32-bit one) can go wrong there, and
// the disk must have the room.
[[nodiscard]] std::string large_file_skip(const std::string& dir, unsigned long long bytes);

// Writes a sparse file of size bytes, zero but for each piece at its offset.
void write_sparse_file(const std::string& path, unsigned long long size,
                       const std::vector<std::pair<unsigned long long, std::string>>& pieces);

// True when the tests run as root and can act as another user.
[[nodiscard]] bool running_as_root();
