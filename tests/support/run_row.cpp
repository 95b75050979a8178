/*
 * Carries out one table row and compares all it leaves behind with what the row says. check_run
 * lays down the starting file, runs the program through run(), then checks streams and status
 * before looking at the directory. The checks are EXPECTs, so one run reports every mismatch.
 */
#include "run_row.h"

#include "process.h"
#include "scratch.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

namespace {

std::set<std::string> entries(const ScratchDir& dir)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path))
        names.insert(entry.path().filename().string());
    return names;
}

}  // namespace

bool same_bytes(std::string_view actual, std::string_view expected)
{
    return actual == expected;
}

void check_run(const std::string& program, const RunRow& row, const std::string& file_name,
               FileMatch match)
{
    const ScratchDir dir;
    const std::string file = dir.file(file_name);
    if (row.before)
        write_file(file, *row.before, row.before_mode);

    Command command;
    // The child changes into the scratch directory before exec, so a relative path would be looked
    // up there.
    command.program = program;
    command.argv.emplace_back(row.argv0 != nullptr ? row.argv0 : program.c_str());
    command.argv.insert(command.argv.end(), row.args.begin(), row.args.end());
    command.input = row.input;
    command.dir = dir.path;
    // A known umask, so that a new file's mode is the same wherever the
    // tests run.
    command.set_up.emplace_back([] {
        umask(022);
        return 0;
    });
    const Outcome outcome = run(command);

    EXPECT_EQ(outcome.out, row.out);
    EXPECT_EQ(outcome.err, row.err);
    EXPECT_EQ(outcome.exit_code, row.status);
    // Without after, the file must stay as before; with neither, the directory must end up empty.
    const std::optional<std::string>& expected = row.after ? row.after : row.before;
    if (!expected) {
        EXPECT_EQ(entries(dir), std::set<std::string>{});
        return;
    }
    // Comparing the whole listing also catches a temporary file left behind.
    EXPECT_EQ(entries(dir), std::set<std::string>{file_name});
    const std::string actual = read_file(file);
    EXPECT_TRUE(match(actual, *expected)) << file_name << " holds:\n"
                                          << actual << "\nexpected:\n"
                                          << *expected;
    EXPECT_EQ(file_mode(file), row.after ? row.mode : row.before_mode);
}
