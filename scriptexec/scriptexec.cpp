// scriptexec's run from its command line to its exit status.

#include "scriptexec.h"

#include "argv0.h"
#include "interruption.h"
#include "rexx_start.h"
#include "standard_descriptors.h"

#include <cstdio>
#include <optional>

namespace {

// Returns the exit status that carries the return code in run_status (a
// RunStatus other than abnormal_end): codes 0 to 254 unchanged, 255 for any
// code an exit status cannot carry, so that no failure is cut to 0.
[[nodiscard]] int exit_status(int run_status)
{
    const int code = run_status >> 8;
    return code < 0 || code > 255 ? 255 : code;
}

}  // namespace

int run_scriptexec(int argc, char** argv)
{
    argv0 = program_name(argc > 0 ? argv[0] : "scriptexec");
    // A closed standard stream would let a file of this run take its number
    // and receive the messages meant for it.
    if (!open_standard_descriptors())
        return 1;
    if (argc <= 1) {
        std::printf("Usage: %s rexx-script [arguments...]\n", argv0);
        return 2;
    }
    if (!install_interruption_handler(scriptexec_interruption))
        return 1;
    const std::optional<int> run_status = rexx_start(argc - 1, argv + 1);
    if (!run_status)
        return 1;
    if (*run_status == abnormal_end)
        return end_as_interrupted();
    return exit_status(*run_status);
}
