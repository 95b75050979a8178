// eolstrip_kernel KERNEL OUTFILE: the copy of eolstrip through the named
// kernel of strip_kernels() rather than the one the program picks, so that
// bench/eolstrip.sh can time every kernel the CPU runs end to end.
// eolstrip_kernel -l lists those kernels. Built beside the programs, never
// installed.

#include "copy_input.h"
#include "strip_crlf.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
    const strip_kernel strip = kernel_named(strip_kernels(), argv[1]);
    if (strip == nullptr) {
        (void)std::fprintf(stderr, "%s: no kernel %s on this CPU\n", argv[0], argv[1]);
        return 2;
    }
    struct stat in = {};
    if (fstat(STDIN_FILENO, &in) != 0) {
        std::perror("stdin");
        return 1;
    }
    const int out = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (out < 0) {
        std::perror(argv[2]);
        return 1;
    }
    bool copied = copy_stripping_crlf(STDIN_FILENO, out, argv[2], strip, S_ISREG(in.st_mode));
    if (close(out) != 0 && copied) {
        std::perror(argv[2]);
        copied = false;
    }
    return copied ? 0 : 1;
}
