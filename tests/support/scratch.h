#pragma once

// Scratch directories and small file helpers for end-to-end tests.

#include <sys/types.h>

#include <string>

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

// True when the tests run as root and can act as another user.
[[nodiscard]] bool running_as_root();
