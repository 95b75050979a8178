// acctedit with the scan for normal lines chosen on its command line, so that
// bench/acctedit.sh can time each scan the program ships on a machine that
// runs it:
//   acctedit_scan list            the scans this machine runs, one a line
//   acctedit_scan SCAN ARGS...    acctedit ARGS... with SCAN, a listed one
// Built beside the programs, never installed.

#include "acctedit.h"
#include "password_line.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    // Not kernels_run_here: its vector would load the C++ runtime library,
    // whose start-up acctedit does not pay.
    if (argc >= 2 && std::strcmp(argv[1], "list") == 0) {
        for (const Kernel<NormalLineScan>& scan : normal_line_scans()) {
            if (runs_here(scan))
                (void)std::printf("%s\n", scan.name);
        }
        return 0;
    }
    const NormalLineScan scan = argc >= 2 ? kernel_named(normal_line_scans(), argv[1]) : nullptr;
    if (scan == nullptr) {
        (void)std::fprintf(stderr, "usage: acctedit_scan list | acctedit_scan SCAN ARGS...\n");
        return 2;
    }
    argv[1] = argv[0];
    return run_acctedit(argc - 1, argv + 1, scan);
}
