// The lock, the temporary file and the safe replacement of "passwd", and interruptions meanwhile.

#include "replace.h"

#include "argv0.h"
#include "file_names.h"
#include "interruption.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

namespace {

// Set while "passwd.tmp" may be this run's own file: from just before it is
// created until it has been renamed or removed. The interruption handler
// removes the file only then.
volatile std::sig_atomic_t temp_name_held = 0;

// Closes fd, keeping errno, when it is open.
void close_quietly(int fd)
{
    if (fd < 0)
        return;
    const int saved = errno;
    (void)close(fd);
    errno = saved;
}

// Gives the temporary file the owner and group of the file it replaces,
// changing only what differs, so that the file's owner needs no privilege; a
// group the owner is not in stays the runner's. A refusal is reported as
// "passwd: REASON" (the runner may not change that file), any other failure
// as "passwd.tmp: REASON".
[[nodiscard]] bool take_owner(int temp, int passwd)
{
    if (passwd < 0)
        return true;
    struct stat old = {};
    if (fstat(passwd, &old) != 0) {
        std::perror(passwd_name);
        return false;
    }
    struct stat fresh = {};
    if (fstat(temp, &fresh) != 0) {
        std::perror(temp_name);
        return false;
    }
    if (old.st_uid != fresh.st_uid) {
        if (fchown(temp, old.st_uid, old.st_gid) != 0) {
            std::perror(errno == EPERM ? passwd_name : temp_name);
            return false;
        }
        return true;
    }
    if (old.st_gid != fresh.st_gid && fchown(temp, static_cast<uid_t>(-1), old.st_gid) != 0 &&
        errno != EPERM) {
        std::perror(temp_name);
        return false;
    }
    return true;
}

// Makes the new contents final in owner and mode, then durable, and closes
// the temporary file, whose close can fail too. The sync comes last so that
// it covers the owner and mode too: after a crash past the rename the new
// file must not be left the runner's, at the mode it was created with.
[[nodiscard]] bool finish_temp_file(RunFiles& files)
{
    if (!take_owner(files.temp, files.passwd))
        return false;
    if (fchmod(files.temp, 0400) != 0 || fsync(files.temp) != 0) {
        std::perror(temp_name);
        return false;
    }
    const int temp = files.temp;
    files.temp = -1;
    if (close(temp) != 0) {
        std::perror(temp_name);
        return false;
    }
    return true;
}

// Closes every file of the run that is still open: the lock goes with the
// directory. "passwd" is closed only now, after any rename, so that the
// rename does not free its pages; it was only read, so a failed close is
// reported but changes nothing the run has done.
void close_files(RunFiles& files)
{
    close_quietly(files.temp);
    if (files.passwd >= 0 && close(files.passwd) != 0)
        std::perror(passwd_name);
    close_quietly(files.dir);
    files = {};
}

// How long a run waits for the lock while no other run finishes. A run on a
// password file of ordinary size holds it for a few milliseconds, its syncs
// included; on a large file runs that queue may hold it for longer than this
// in all, and the wait goes on for as long as they keep finishing. But anyone
// who may read the directory can take the lock, and so keep it for ever.
constexpr int lock_wait_seconds = 10;

// What tells one "passwd" from the next: each run that finishes renames a
// new file over it. A freed inode number may come back at once for the next
// new file, so the change time goes with it: that of a new file is later
// than that of the file it replaces.
struct FileIdentity {
    bool present = false;
    dev_t device = 0;
    ino_t inode = 0;
    timespec changed{};
};

// Sets identity to that of what stands under "passwd" in dir now, not
// present when nothing does. Reports any other failure to look as
// "passwd: REASON".
[[nodiscard]] bool identify_passwd(int dir, FileIdentity& identity)
{
    struct stat info = {};
    identity = {};
    if (fstatat(dir, passwd_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT)
            return true;
        std::perror(passwd_name);
        return false;
    }
    identity = {true, info.st_dev, info.st_ino, info.st_ctim};
    return true;
}

[[nodiscard]] bool same_file(const FileIdentity& a, const FileIdentity& b)
{
    return a.present == b.present && a.device == b.device && a.inode == b.inode &&
           a.changed.tv_sec == b.changed.tv_sec && a.changed.tv_nsec == b.changed.tv_nsec;
}

// Sleeps for ms milliseconds, whatever signals arrive.
void pause_for(long ms)
{
    timespec pause{0, ms * 1000000L};
    while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
}

// Takes an exclusive lock on dir, trying every 10 ms until lock_wait_seconds
// seconds have passed in which "passwd" was not replaced. Returns true when
// it holds the lock or the file system cannot lock; otherwise reports why.
// Polling needs no timer signal that could cut short a call of the main flow.
[[nodiscard]] bool lock_within_bound(int dir)
{
    constexpr int pause_ms = 10;
    constexpr int tries_without_change = lock_wait_seconds * 1000 / pause_ms;
    FileIdentity seen;
    bool looked = false;
    for (int tries = tries_without_change;; --tries) {
        if (flock(dir, LOCK_EX | LOCK_NB) == 0 || errno == ENOLCK || errno == EOPNOTSUPP)
            return true;
        if (errno != EWOULDBLOCK && errno != EINTR) {
            std::perror(".");
            return false;
        }
        FileIdentity now;
        if (!identify_passwd(dir, now))
            return false;
        if (looked && !same_file(now, seen))
            tries = tries_without_change;
        seen = now;
        looked = true;
        if (tries == 0) {
            log("directory '.' locked by another process for %d seconds - aborted",
                lock_wait_seconds);
            return false;
        }
        pause_for(pause_ms);
    }
}

// Renames "passwd.tmp" over "passwd" and syncs the directory that records
// it. Returns false only when the rename failed; a failed directory sync is
// reported, but the new contents are in place.
[[nodiscard]] bool put_in_place(int dir)
{
    if (std::rename(temp_name, passwd_name) != 0) {
        std::perror(temp_name);
        return false;
    }
    temp_name_held = 0;
    if (fsync(dir) != 0)
        std::perror(".");
    return true;
}

[[nodiscard]] bool remove_temp_file()
{
    if (temp_name_held == 0)
        return true;
    const int result = unlink(temp_name);
    const int saved = errno;
    temp_name_held = 0;
    if (result != 0 && saved != ENOENT) {
        errno = saved;
        std::perror(temp_name);
        return false;
    }
    return true;
}

// Opens the current directory for reading, as flock needs and as the sync
// of the directory needs, and locks it (lock_within_bound). A directory this
// run may write but not read cannot be locked, and the run stops rather than
// go on unprotected. On failure, reported, dir is -1.
[[nodiscard]] bool lock_directory(int& dir)
{
    dir = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        std::perror(".");
        return false;
    }
    if (lock_within_bound(dir))
        return true;
    close_quietly(dir);
    dir = -1;
    return false;
}

// Opens "passwd" for reading and sets fd to it, or to -1 when the file is
// missing and mode is add (the run then starts a new file). Reports any
// other failure as "passwd: REASON".
[[nodiscard]] bool open_password_file(UpdateMode mode, int& fd)
{
    fd = open(passwd_name, O_RDONLY | O_CLOEXEC);
    if (fd < 0 && !(errno == ENOENT && mode == UpdateMode::add)) {
        std::perror(passwd_name);
        return false;
    }
    return true;
}

// Creates "passwd.tmp" afresh, mode 0600, and sets fd to it. Under the
// directory lock a "passwd.tmp" that exists now is stale: a crashed run left
// it. The handler may remove it from here on. Reports a failure as
// "passwd.tmp: REASON"; fd is then -1.
[[nodiscard]] bool create_temp_file(int& fd)
{
    temp_name_held = 1;
    fd = -1;
    if (unlink(temp_name) != 0 && errno != ENOENT) {
        std::perror(temp_name);
        temp_name_held = 0;
        return false;
    }
    fd = open(temp_name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        std::perror(temp_name);
        temp_name_held = 0;
        return false;
    }
    return true;
}

}  // namespace

bool install_interruption_handlers()
{
    const Interruption interruption = {": terminated by SIGINT\n", ": terminated by SIGTERM\n",
                                       temp_name, &temp_name_held};
    return install_interruption_handler(interruption) && ignore_signal(SIGXFSZ) &&
           ignore_signal(SIGPIPE);
}

bool open_run_files(UpdateMode mode, RunFiles& files)
{
    return lock_directory(files.dir) && open_password_file(mode, files.passwd) &&
           create_temp_file(files.temp);
}

bool replace_password_file(RunFiles& files)
{
    bool replaced = finish_temp_file(files);
    if (!set_interruption_action(SIG_IGN))
        replaced = false;
    if (replaced)
        replaced = put_in_place(files.dir);
    if (!remove_temp_file())
        replaced = false;
    close_files(files);
    return replaced;
}

void discard_temp_file(RunFiles& files)
{
    close_quietly(files.temp);
    files.temp = -1;
    (void)set_interruption_action(SIG_IGN);
    (void)remove_temp_file();
    close_files(files);
}
