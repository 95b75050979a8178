// eolstrip's run: the command line, the inputs refused, OUTFILE and the copy.

#include "eolstrip.h"

#include "argv0.h"
#include "copy_input.h"
#include "interruption.h"
#include "standard_descriptors.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

namespace {

// Writes the usage text, naming the program prog as it was called, to
// standard output. Returns 1, the exit status of a wrong command line.
int Usage(const char* prog)
{
    // The status says what went wrong whether or not the text gets out.
    (void)std::printf("Usage: %s OUTFILE\n", prog);
    (void)std::fputs("\nCopy stdin to OUTFILE replacing crlf by lf.\n", stdout);
    return 1;
}

bool same_file(const struct stat& one, const struct stat& other)
{
    return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

// Tells in input_is_file whether standard input is a regular file. Returns false
// after saying why when standard input is refused: closed; the file or FIFO at
// path too (same device and inode, links followed), as opening path for
// writing would empty that file, or feed the output back into the input, which
// then never ends; or one that cannot be read: a directory, open for writing
// only, or open as a path only (O_PATH).
bool examine_input(const char* path, bool& input_is_file)
{
    struct stat in = {};
    const int flags = fstat(STDIN_FILENO, &in) == 0 ? fcntl(STDIN_FILENO, F_GETFL) : -1;
    if (flags == -1) {
        std::perror("stdin");
        return false;
    }
    // The input named as OUTFILE is told of first, also when it cannot be read
    // either: that is the mistake in the command line. A path that cannot be
    // examined is left to the open that follows, which reports it.
    input_is_file = S_ISREG(in.st_mode);
    struct stat out = {};
    if ((input_is_file || S_ISFIFO(in.st_mode)) && stat(path, &out) == 0 && same_file(in, out)) {
        log("%s: input file is output file", path);
        return false;
    }
    // Each would fail the first read, with the message a read gives; a
    // directory is named as one even when it is open as a path only.
    if (S_ISDIR(in.st_mode) || (flags & O_ACCMODE) == O_WRONLY || (flags & O_PATH) != 0) {
        errno = S_ISDIR(in.st_mode) ? EISDIR : EBADF;
        std::perror("stdin");
        return false;
    }
    return true;
}

// Opens /dev/null in place of each closed standard stream. Tells in
// closed_only whether path leads only to a stream that was closed: it named
// nothing before and names a stand-in now, as /dev/stdout does with standard
// output closed. Returns false after perror("/dev/null") when a stand-in
// cannot be opened or examined.
bool place_stand_ins(const char* path, bool& closed_only)
{
    struct stat out = {};
    const bool named_before = stat(path, &out) == 0;
    bool opened[3] = {};
    if (!open_standard_descriptors(opened))
        return false;
    closed_only = false;
    if (named_before || stat(path, &out) != 0)
        return true;
    for (int fd = 0; fd <= 2; ++fd) {
        struct stat stand_in = {};
        if (!opened[fd])
            continue;
        if (fstat(fd, &stand_in) != 0) {
            std::perror("/dev/null");
            return false;
        }
        closed_only = closed_only || same_file(out, stand_in);
    }
    return true;
}

// Creates or empties out_name, unless closed_only (a name that leads only to
// a closed stream). Returns its descriptor, or -1 after saying that it
// cannot be opened.
int open_outfile(const char* out_name, bool closed_only)
{
    const int out = closed_only ? -1 : open(out_name, O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (out < 0)
        (void)std::printf("Can't open %s for writing\n", out_name);
    return out;
}

bool copy_and_close(int out, const char* out_name, strip_function strip, bool input_is_file)
{
    bool copied = copy_stripping_crlf(STDIN_FILENO, out, out_name, strip, input_is_file);
    if (close(out) != 0 && copied) {
        std::perror(out_name);
        copied = false;
    }
    return copied;
}

}  // namespace

int run_eolstrip(int argc, char** argv, strip_function strip)
{
    // This program names itself as it was called, path and all.
    argv0 = argv[0];
    if (argc != 2)
        return Usage(argv0);
    const char* out_name = argv[1];

    // Opening OUTFILE empties it, so an input that it would destroy or that
    // cannot be read is refused before that. A closed standard input fails
    // here too, and stays closed: it is an input that cannot be read, not an
    // empty one.
    bool input_is_file = false;
    if (!examine_input(out_name, input_is_file))
        return 1;

    // With standard output or error closed, OUTFILE would take its number and
    // receive the messages. A name for the closed stream itself would open
    // the stand-in and lose the output, so it cannot be opened as OUTFILE.
    // Past a file-size limit, a write is to fail with EFBIG and be reported
    // instead of killing the program.
    bool closed_only = false;
    if (!place_stand_ins(out_name, closed_only) || !ignore_signal(SIGXFSZ))
        return 1;
    const int out = open_outfile(out_name, closed_only);
    if (out < 0)
        return Usage(argv0);
    const strip_function chosen = strip != nullptr ? strip : fastest(strip_kernels()).function;
    return copy_and_close(out, out_name, chosen, input_is_file) ? 0 : 1;
}
