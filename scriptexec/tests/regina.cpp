#include "regina.h"

#include "scratch.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>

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

// Every file and directory under dir, by its path relative to dir.
std::map<std::string, std::string> files_under(const std::string& dir)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
        const std::string name = entry.path().lexically_relative(dir).string();
        if (entry.is_directory())
            files[name + "/"] = "";
        else
            files[name] = read_file(entry.path().string());
    }
    return files;
}

}  // namespace

const std::string& regina_path()
{
    // PATH is searched on the first call only; an empty result is kept too.
    static const std::string path = on_path("regina");
    return path;
}

const std::string& why_regutil_cannot_be_loaded()
{
    static const std::string why = [] {
        if (regina_path().empty())
            return std::string("regina is not installed (package regina-rexx)");
        const ScriptRun probe =
            run_script_copy(regina_path(), "probe.rexx",
                            "exit RxFuncAdd('SysLoadFuncs', 'regutil', 'SysLoadFuncs')\n");
        if (probe.outcome.exit_code == 0)
            return std::string();
        return "regina cannot load its library regutil (its probe ended with status " +
               std::to_string(probe.outcome.exit_code) + ")";
    }();
    return why;
}

ScriptRun run_script_copy(const std::string& program, const std::string& name,
                          const std::string& text, const std::vector<std::string>& args, int closed)
{
    ScratchDir scratch;
    write_file(scratch.file(name), text);
    Command command;
    command.program = program;
    command.argv = {program, "./" + name};
    command.argv.insert(command.argv.end(), args.begin(), args.end());
    command.dir = scratch.path;
    if (closed >= 0)
        command.in_child = [closed] { return close(closed); };
    ScriptRun script_run{run(command), files_under(scratch.path)};
    const std::string dir = real_path(scratch.path);
    script_run.outcome.out = without_dir(script_run.outcome.out, dir);
    script_run.outcome.err = without_dir(script_run.outcome.err, dir);
    return script_run;
}
