// eolstrip_kernel KERNEL OUTFILE: eolstrip's own run through the named kernel
// of strip_kernels() rather than the one the program picks, so that
// bench/eolstrip.sh can time every kernel the CPU runs end to end.
// eolstrip_kernel -l lists those kernels. Built beside the programs, never
// installed.

#include "eolstrip.h"

#include <cstdio>
#include <cstring>

int main(int argc, char* argv[])
{
    // Not kernels_run_here: its vector would load the C++ runtime library,
    // whose start-up eolstrip does not pay.
    if (argc == 2 && std::strcmp(argv[1], "-l") == 0) {
        for (const StripKernel& kernel : strip_kernels()) {
            if (runs_here(kernel))
                (void)std::puts(kernel.name);
        }
        return 0;
    }
    if (argc != 3) {
        (void)std::fprintf(stderr, "usage: %s KERNEL OUTFILE < INPUT, or %s -l\n", argv[0],
                           argv[0]);
        return 2;
    }
    const strip_function strip = kernel_named(strip_kernels(), argv[1]);
    if (strip == nullptr) {
        (void)std::fprintf(stderr, "%s: no kernel %s on this CPU\n", argv[0], argv[1]);
        return 2;
    }
    char* run_argv[] = {argv[0], argv[2], nullptr};
    return run_eolstrip(2, run_argv, strip);
}
