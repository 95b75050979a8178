// The update pass of acctedit over a password file of any bytes, held in
// memory. The program's reader must read the file as fgets reads it into a
// buffer of 5120 bytes from a text stream that turns each CR LF into LF,
// split as strtok splits. What the pass writes must read back, under that
// reader, as the entries it found in the file with the request applied, and
// the pass must fail exactly when the request cannot be carried out so
// (tests/support/round_trip.h). Each fast scan for normal lines that the
// machine runs must also agree with the plain one on every input, for a
// user of one byte and for the name of its first line. A "@" in the input
// stands for the hash of the request's password, so that removals and
// changes find an entry that checks.

#include "update_pass.h"
#include "command_line.h"
#include "kernels_run_here.h"
#include "memory_file.h"
#include "password_line.h"
#include "round_trip.h"

#include <crypt.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr const char* user = "u";

// Splits one line the way the C library's strtok does; false for a line that
// is not exactly a user name and a hash.
bool model_split(std::string line, round_trip::Entry& entry)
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

// The entries of file as fgets reads its lines from a text stream that turns
// each CR LF into LF; nullopt when some line is malformed.
std::optional<round_trip::Entries> model_read(const std::string& file)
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
    round_trip::Entries entries;
    bool good = true;
    while (good && std::fgets(buffer, sizeof buffer, in) != nullptr) {
        // What the line says ends at a NUL.
        round_trip::Entry entry;
        good = model_split(buffer, entry);
        entries.push_back(entry);
    }
    std::fclose(in);
    if (!good)
        return std::nullopt;
    return entries;
}

// Standard error, kept for the report of a fault: the pass's own messages go
// to /dev/null.
std::FILE* stderr_kept = nullptr;

// Each scan after the plain rule that this machine runs.
const std::vector<Kernel<NormalLineScan>> fast_scans =
    kernels_run_here(normal_line_scans().subspan(1));

// Aborts unless every fast scan that runs here counts as the plain one on
// text and on its suffixes that begin in its first 64 bytes.
void check_scans(std::string_view text, std::string_view name)
{
    for (std::size_t from = 0; from < 64 && from <= text.size(); ++from) {
        const std::string_view rest = text.substr(from);
        const NormalLines plain = count_normal_lines_plain(rest, name);
        for (const Kernel<NormalLineScan>& scan : fast_scans) {
            if (scan.function(rest, name) != plain)
                std::abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    for (const Kernel<NormalLineScan>& scan : normal_line_scans()) {
        if (!runs_here(scan))
            std::fprintf(stderr, "update_pass: this machine lacks the %s scan; not checked\n",
                         scan.name);
    }
    // The pass reports through the standard error stream; the sanitizers
    // write to the descriptor itself, which stays, and so does a fault found.
    stderr_kept = stderr;
    stderr = std::fopen("/dev/null", "w");
    return stderr == nullptr ? 1 : 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    constexpr UpdateMode modes[] = {UpdateMode::add, UpdateMode::remove, UpdateMode::change};
    const round_trip::Request request{modes[data[0] % 3], user, "pw", "npw"};
    std::string file(reinterpret_cast<const char*>(data + 1), size - 1);
    // Hashes of the slow schemes begin with '$': checking one under a high
    // cost takes seconds and tells nothing about the pass.
    if (file.find('$') != std::string::npos)
        return 0;
    static const std::string pw_hash = crypt("pw", "ab");
    static const std::string new_hash = crypt("npw", "ab");
    for (std::size_t at = file.find('@'); at != std::string::npos; at = file.find('@', at))
        file.replace(at, 1, pw_hash);

    if (round_trip::read_entries(file) != model_read(file))
        std::abort();
    check_scans(file, user);
    const std::string_view first_name(file.data(),
                                      std::min(file.find_first_of(":\n"), file.size()));
    if (fits_password_file(first_name))
        check_scans(file, first_name);

    const int passwd = file.empty() ? -1 : memory_file(file);
    const int temp = memory_file("");
    const UpdateRequest pass_request{request.mode, user, "pw",
                                     request.mode == UpdateMode::add ? pw_hash : new_hash};
    const bool done = update_pass(passwd, temp, pass_request);
    const std::string output = contents_of(temp);
    if (passwd >= 0)
        close(passwd);
    close(temp);

    const std::string fault = round_trip::fault_of_run(file, request, done, done ? output : file);
    if (!fault.empty()) {
        std::fprintf(stderr_kept, "update_pass: %s\n", fault.c_str());
        std::abort();
    }
    return 0;
}
