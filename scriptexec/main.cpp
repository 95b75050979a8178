// scriptexec: runs a REXX script with the arguments of its own command line
// and exits with the script's return code.

#include "argv0.h"
#include "exit_status.h"
#include "rexx_start.h"
#include "signal_handler.h"
#include "standard_descriptors.h"

#include <cstdio>

int main(int argc, char* argv[])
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
    if (!install_signal_handlers())
        return 1;
    int run_status = 0;
    if (rexx_start(argc - 1, argv + 1, &run_status) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    if (run_status == abnormal_end)
        end_as_interrupted();
    return exit_status(run_status);
}
