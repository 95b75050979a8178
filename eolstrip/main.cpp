// eolstrip OUTFILE: copies standard input into OUTFILE, turning every CR LF
// into LF.

#include "copy_input.h"
#include "same_file.h"
#include "usage.h"

#include <unistd.h>

#include <cstdio>

int main(int argc, char* argv[])
{
    const char* prog = argv[0];
    if (argc != 2)
        return Usage(prog);
    const char* out_name = argv[1];

    // Opening OUTFILE empties it, so a standard input that is OUTFILE itself
    // is refused before that.
    const int same = input_is_output(STDIN_FILENO, out_name);
    if (same < 0) {
        std::perror("stdin");
        return 1;
    }
    if (same > 0) {
        (void)std::fprintf(stderr, "%s: %s: input file is output file\n", prog, out_name);
        return 1;
    }

    FILE* out = std::fopen(out_name, "wb");
    if (out == nullptr) {
        (void)std::printf("Can't open %s for writing\n", out_name);
        return Usage(prog);
    }
    int status = copy_stripping_crlf(STDIN_FILENO, out, out_name) == 0 ? 0 : 1;
    if (std::fclose(out) != 0 && status == 0) {
        std::perror(out_name);
        status = 1;
    }
    return status;
}
