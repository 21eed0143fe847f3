#include "tree_lock.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The lock file a signal handler removes; empty while none is held.
char heldPath[4096];

void removeAndReraise(int signal)
{
    if (heldPath[0])
        ::unlink(heldPath);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void watchSignals(bool on)
{
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        std::signal(signal, on ? removeAndReraise : SIG_DFL);
}

std::string holderOf(int fd)
{
    char text[32] = {};
    const ssize_t got = ::pread(fd, text, sizeof text - 1, 0);
    const long pid = got > 0 ? std::strtol(text, nullptr, 10) : 0;
    return pid > 0 ? "pid " + std::to_string(pid) : "a process that has not written its pid yet";
}

} // namespace

TreeLock::~TreeLock()
{
    release();
}

bool TreeLock::take(const std::string& path, std::string& error)
{
    release();
    if (path.size() >= sizeof heldPath) {
        error = "lock file path " + path + " is too long";
        return false;
    }
    // A holder that ends removes the file; one that opened the old file just
    // before that would lock a file no longer in the tree: try again then.
    for (int attempt = 0; attempt < 10; ++attempt) {
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) {
            error = "cannot make the lock file " + path + ": " + std::strerror(errno);
            return false;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int failure = errno;
            const std::string holder = holderOf(fd);
            ::close(fd);
            if (failure == EWOULDBLOCK)
                error = "another facemarks run (" + holder + ") is writing this tree (lock file " +
                        path + "); run again when it has ended";
            else
                error = "cannot lock " + path + ": " + std::strerror(failure);
            return false;
        }
        struct stat held, named;
        if (::fstat(fd, &held) != 0 || ::stat(path.c_str(), &named) != 0 ||
            held.st_dev != named.st_dev || held.st_ino != named.st_ino) {
            ::close(fd);
            continue;
        }
        // A stale file (its holder was killed) holds an old pid: replace it.
        const std::string pid = std::to_string(::getpid()) + "\n";
        if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, pid.data(), pid.size(), 0) !=
                                           static_cast<ssize_t>(pid.size())) {
            error = "cannot write the lock file " + path + ": " + std::strerror(errno);
            ::unlink(path.c_str());
            ::close(fd);
            return false;
        }
        fd_ = fd;
        path_ = path;
        std::memcpy(heldPath, path.c_str(), path.size() + 1);
        watchSignals(true);
        return true;
    }
    error = "cannot lock " + path + ": it keeps being replaced";
    return false;
}

void TreeLock::release()
{
    if (fd_ < 0)
        return;
    watchSignals(false);
    heldPath[0] = '\0';
    // Removed while still locked, so no other run locks the old file.
    ::unlink(path_.c_str());
    ::close(fd_);
    fd_ = -1;
    path_.clear();
}
