// The update pass of acctedit over a password file of any bytes, held in
// memory, against a plain model of the format: read as fgets reads into a
// buffer of 5120 bytes, split as strtok splits, and the operation applied.
// When the pass succeeds, its output must be exactly the model's new file;
// when the model says the run must fail, the pass must fail.

#include "update_pass.h"
#include "hash.h"
#include "options.h"

#include <crypt.h>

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

// The new file the run must produce, or false when the run must fail.
bool model_update(const std::string& file, UpdateMode mode, std::string& expected)
{
    std::vector<Entry> entries;
    if (!model_read(file, entries))
        return false;
    int found = 0;
    for (const Entry& entry : entries) {
        if (entry.user != user) {
            expected += entry.user + ":" + entry.hash + "\n";
            continue;
        }
        if (mode == UpdateMode::add || ++found > 1)
            return false;
        const char* check = crypt(password, entry.hash.c_str());
        if (check == nullptr || check[0] == '*' || entry.hash != check)
            return false;
        if (mode == UpdateMode::change)
            expected += entry.user + ":" + new_hash + "\n";
    }
    if (mode == UpdateMode::add)
        expected += std::string(user) + ":" + new_hash + "\n";
    else if (found == 0)
        return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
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

    std::FILE* passwd = fmemopen(const_cast<char*>(file.data()), file.size(), "r");
    char* output = nullptr;
    size_t output_size = 0;
    std::FILE* temp = open_memstream(&output, &output_size);
    if (passwd == nullptr || temp == nullptr)
        std::abort();
    const UpdateRequest request{mode, user, password, new_hash};
    const int status = update_pass(file.empty() ? nullptr : passwd, temp, request);
    std::fclose(temp);
    std::fclose(passwd);

    if (status != (must_succeed ? 1 : -1))
        std::abort();
    if (status == 1 && std::string_view(output, output_size) != expected)
        std::abort();
    std::free(output);
    return 0;
}
