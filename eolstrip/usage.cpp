#include "usage.h"

#include <cstdio>

int Usage(const char* prog)
{
    std::printf("Usage: %s OUTFILE\n", prog);
    std::fputs("\nCopy stdin to OUTFILE replacing crlf by lf.\n", stdout);
    return 1;
}
