#include "same_file.h"

#include <sys/stat.h>

int input_is_output(int in_fd, const char* path)
{
    struct stat in {};
    if (fstat(in_fd, &in) != 0)
        return -1;
    // A path that cannot be examined is left to the open that follows,
    // which reports it.
    struct stat out {};
    if (stat(path, &out) != 0)
        return 0;
    return S_ISREG(in.st_mode) && in.st_dev == out.st_dev && in.st_ino == out.st_ino ? 1 : 0;
}
