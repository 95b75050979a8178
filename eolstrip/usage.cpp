#include "usage.h"

#include <cstdio>

int Usage(const char* prog)
{
    // The status says what went wrong whether or not the text gets out.
    (void)std::printf("Usage: %s OUTFILE\n", prog);
    (void)std::fputs("\nCopy stdin to OUTFILE replacing crlf by lf.\n", stdout);
    return 1;
}
