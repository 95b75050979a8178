#pragma once

// A pipe or a FIFO fed by a thread in pieces, for tests and fuzz targets of a
// copy that reads it. Each piece is written only once the reader has taken
// all of the one before, so a read gives at most what is left of one piece,
// however much it asks for, and no byte is lost. Pieces that fit in the pipe
// (64 KiB) are read the same way on every run.

#include "write_all.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

// The read end of the pipe and the thread that feeds it: join the thread
// once the read end is done with, then close it.
struct PacedFeed {
    int read_end;
    std::thread feeder;
};

// Whether the reader of the pipe open as fd has taken everything written:
// true also once no one can read it any more.
inline bool drained(int fd)
{
    int queued = 0;
    pollfd end{fd, 0, 0};
    return ioctl(fd, FIONREAD, &queued) != 0 || queued == 0 || poll(&end, 1, 0) != 0;
}

// Writes text to fd in pieces of the sizes in turn, then closes fd. A reader
// that goes away ends the feed; any other failure aborts.
inline void feed_in_pieces(int fd, std::string_view text, const std::vector<size_t>& sizes)
{
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    (void)pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);  // EPIPE instead
    for (size_t at = 0, i = 0; at < text.size(); ++i) {
        const std::string_view piece = text.substr(at, sizes[i % sizes.size()]);
        if (!write_all(fd, piece)) {
            if (errno != EPIPE)
                std::abort();
            (void)close(fd);
            return;
        }
        while (!drained(fd))
            std::this_thread::yield();
        at += piece.size();
    }
    (void)close(fd);
}

// Starts feeding text, which must outlive the feed, in pieces of sizes in turn.
inline PacedFeed paced_feed(std::string_view text, std::vector<size_t> sizes)
{
    int ends[2];
    if (pipe(ends) != 0)
        std::abort();
    return {ends[0], std::thread(feed_in_pieces, ends[1], text, std::move(sizes))};
}

// Starts a thread that opens the FIFO at path for writing, which waits for a
// reader, and feeds it text, which must outlive the feed, in pieces of sizes
// in turn: a program that reads the FIFO as a file reads it in those pieces.
inline std::thread fifo_feed(std::string path, std::string_view text, std::vector<size_t> sizes)
{
    return std::thread([path = std::move(path), text, sizes = std::move(sizes)] {
        const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0)
            std::abort();
        feed_in_pieces(fd, text, sizes);
    });
}
