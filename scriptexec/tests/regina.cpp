#include "regina.h"

#include "scratch.h"

#include <climits>
#include <cstdlib>

namespace {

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
    const std::string dir = realpath(scratch.path.c_str(), resolved) ? resolved : scratch.path;
    outcome.out = without_dir(outcome.out, dir);
    outcome.err = without_dir(outcome.err, dir);
    return outcome;
}
