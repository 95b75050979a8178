// The update pass of acctedit over a password file of any bytes, held in
// memory, against a plain model of the format: read as fgets reads into a
// buffer of 5120 bytes, split as strtok splits, and the operation applied.
// When the pass succeeds, its output must be exactly the model's new file;
// when the model says the run must fail, the pass must fail. Each fast scan
// for normal lines that the machine runs must also agree with the plain one
// on every input, for a user of one byte and for the name of its first line,
// and the folding of CR LF line ends with a byte-by-byte fold.

#include "update_pass.h"
#include "command_line.h"
#include "kernels_run_here.h"
#include "memory_file.h"
#include "password_line.h"

#include <crypt.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr const char* user = "u";
constexpr const char* password = "pw";
constexpr const char* new_hash = "NEWhashNEWhas";

struct Entry {
    std::string user;
    std::string hash;
};

// Splits one line the way the C library's strtok does; false for a line that
// is not exactly a user name and a hash.
bool model_split(std::string line, Entry& entry)
{
    char* rest = nullptr;
    char* name = strtok_r(line.data(), ":\n", &rest);
    char* hash = strtok_r(nullptr, ":\n", &rest);
    char* third = strtok_r(nullptr, "\n", &rest);
    if (name == nullptr || hash == nullptr || third != nullptr)
        return false;
    entry = {name, hash};
    return true;
}

// Reads every line of file as fgets reads it from a text stream that turns
// each CR LF into LF. False when some line is malformed.
bool model_read(const std::string& file, std::vector<Entry>& entries)
{
    std::string text;
    for (std::size_t i = 0; i < file.size(); ++i) {
        if (file[i] != '\r' || i + 1 == file.size() || file[i + 1] != '\n')
            text += file[i];
    }
    std::FILE* in = fmemopen(text.data(), text.size(), "r");
    if (in == nullptr)
        std::abort();
    char buffer[5120];
    bool good = true;
    while (good && std::fgets(buffer, sizeof buffer, in) != nullptr) {
        // What the line says ends at a NUL.
        Entry entry;
        good = model_split(buffer, entry);
        entries.push_back(entry);
    }
    std::fclose(in);
    return good;
}

// Adds the entry to expected; false when fgets into the buffer of 5120
// bytes could not take it back as one line.
bool model_write(std::string& expected, const std::string& name, const std::string& hash)
{
    const std::string entry = name + ":" + hash + "\n";
    expected += entry;
    return entry.size() < 5120;
}

// The new file the run must produce, or false when the run must fail.
bool model_update(const std::string& file, UpdateMode mode, std::string& expected)
{
    std::vector<Entry> entries;
    if (!model_read(file, entries))
        return false;
    int found = 0;
    for (const Entry& entry : entries) {
        if (entry.user != user) {
            if (!model_write(expected, entry.user, entry.hash))
                return false;
            continue;
        }
        if (mode == UpdateMode::add || ++found > 1)
            return false;
        const char* check = crypt(password, entry.hash.c_str());
        if (check == nullptr || check[0] == '*' || entry.hash != check)
            return false;
        if (mode == UpdateMode::change && !model_write(expected, entry.user, new_hash))
            return false;
    }
    if (mode == UpdateMode::add)
        expected += std::string(user) + ":" + new_hash + "\n";
    else if (found == 0)
        return false;
    return true;
}

// Each scan after the plain rule that this machine runs.
const std::vector<Kernel<NormalLineCount>> fast_scans =
    kernels_run_here(normal_line_scans().subspan(1));

// Aborts unless every fast scan that runs here counts as the plain one on
// text and on its suffixes that begin in its first 64 bytes.
void check_scans(std::string_view text, std::string_view name)
{
    for (std::size_t from = 0; from < 64 && from <= text.size(); ++from) {
        const std::string_view rest = text.substr(from);
        const NormalLines plain = count_normal_lines_plain(rest, name);
        for (const Kernel<NormalLineCount>& scan : fast_scans) {
            if (scan.function(rest, name) != plain)
                std::abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    for (const Kernel<NormalLineCount>& scan : normal_line_scans()) {
        if (!runs_here(scan))
            std::fprintf(stderr, "update_pass: this machine lacks the %s scan; not checked\n",
                         scan.name);
    }
    // The pass reports through the standard error stream; the sanitizers
    // write to the descriptor itself, which stays.
    stderr = std::fopen("/dev/null", "w");
    return stderr == nullptr ? 1 : 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    constexpr UpdateMode modes[] = {UpdateMode::add, UpdateMode::remove, UpdateMode::change};
    const UpdateMode mode = modes[data[0] % 3];
    const std::string file(reinterpret_cast<const char*>(data + 1), size - 1);
    // Hashes of the slow schemes begin with '$': checking one under a high
    // cost takes seconds and tells nothing about the pass.
    if (file.find('$') != std::string::npos)
        return 0;

    std::string expected;
    const bool must_succeed = model_update(file, mode, expected);

    check_scans(file, user);
    const std::string_view first_name(file.data(),
                                      std::min(file.find_first_of(":\n"), file.size()));
    if (fits_password_file(first_name))
        check_scans(file, first_name);

    const int passwd = file.empty() ? -1 : memory_file(file);
    const int temp = memory_file("");
    const UpdateRequest request{mode, user, password, new_hash};
    const bool done = update_pass(passwd, temp, request);
    const std::string output = contents_of(temp);
    if (passwd >= 0)
        close(passwd);
    close(temp);

    if (done != must_succeed)
        std::abort();
    if (done && output != expected)
        std::abort();
    return 0;
}
