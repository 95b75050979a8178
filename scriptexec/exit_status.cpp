/*
 * Undoes the multiplication by 256; -256 gives -1, hence 255.
 */
#include "exit_status.h"

int exit_status(int run_status)
{
    const int code = run_status >> 8;
    return code < 0 || code > 255 ? 255 : code;
}
