/*
 * Runs a program on a script written into a directory of its own and makes the captured text
 * independent of where that directory lies. The program starts inside it, so the script is named
 * relative to it. Afterwards the directory's path is replaced in both streams.
 */
#include "regina.h"

#include "scratch.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string_view>

namespace {

// Returns the path of the program called name along PATH, or "" when there
// is none.
std::string on_path(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::string_view dirs = path != nullptr ? path : "/usr/bin:/bin";
    while (!dirs.empty()) {
        const size_t colon = dirs.find(':');
        const std::string dir(dirs.substr(0, colon));
        // An empty entry between two colons stands for the current directory.
        std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
        // On the last entry colon is npos, and npos + 1 would wrap to 0, removing nothing and
        // looping forever.
        dirs.remove_prefix(colon == std::string_view::npos ? dirs.size() : colon + 1);
    }
    return "";
}

// Returns text with every occurrence of dir replaced by "@".
std::string without_dir(const std::string& text, const std::string& dir)
{
    std::string kept;
    size_t from = 0;
    for (size_t at = text.find(dir); at != std::string::npos; at = text.find(dir, from)) {
        kept.append(text, from, at - from).append("@");
        from = at + dir.size();
    }
    return kept.append(text, from);
}

}  // namespace

const std::string& regina_path()
{
    // PATH is searched on the first call only; an empty result is kept too.
    static const std::string path = on_path("regina");
    return path;
}

Outcome run_script_copy(const std::string& program, const std::string& name,
                        const std::string& text, const std::vector<std::string>& args)
{
    ScratchDir scratch;
    write_file(scratch.file(name), text);
    Command command;
    command.program = program;
    command.argv = {program, "./" + name};
    command.argv.insert(command.argv.end(), args.begin(), args.end());
    command.dir = scratch.path;
    Outcome outcome = run(command);
    char resolved[PATH_MAX];
    // A program may print its directory with symbolic links resolved, so that form is the one
    // replaced; the path as given serves if realpath fails.
    const std::string dir = realpath(scratch.path.c_str(), resolved) ? resolved : scratch.path;
    outcome.out = without_dir(outcome.out, dir);
    outcome.err = without_dir(outcome.err, dir);
    return outcome;
}
