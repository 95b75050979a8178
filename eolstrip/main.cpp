// eolstrip OUTFILE: copies standard input into OUTFILE, turning every CR LF
// into LF.

#include "eolstrip.h"

int main(int argc, char* argv[])
{
    return run_eolstrip(argc, argv, nullptr);
}
