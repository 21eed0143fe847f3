#pragma once
// One facemarks run per sentence tree at a time. The lock is a file in the
// tree holding the holder's process id; the kernel's lock on that file
// (flock) says whether the holder still runs, so a file left by a run that
// was killed is taken over, and a live run's is respected.
#include <string>

class TreeLock {
public:
    TreeLock() = default;
    TreeLock(const TreeLock&) = delete;
    TreeLock& operator=(const TreeLock&) = delete;
    // Releases the lock: the file is removed.
    ~TreeLock();

    // Takes the lock file `path`. False with `error` (one line naming the
    // holder's pid and the file) when another live run holds it or the file
    // cannot be made. While held, SIGINT, SIGTERM and SIGHUP remove the file
    // before the program ends.
    bool take(const std::string& path, std::string& error);
    void release();

private:
    int fd_ = -1;
    std::string path_;
};
