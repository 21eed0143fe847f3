/*
 * Writes a complete text in one call, either through a temporary file renamed over the target or
 * straight into a device or FIFO. writeFileOrThrough chooses by output kind and hands ordinary
 * paths to writeFileWhole. The temporary is removed on failure, so the target keeps its old
 * content.
 */
#include "whole_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include "output_path.h"

FileResult writeFileWhole(const std::string& path, const std::string& text)
{
    const FileResult kind = refuseSpecialOutput(path);
    if (!kind.ok())
        return kind;
    const std::string target = wholeFileTarget(path);
    const std::string temporary = target + ".part" + std::to_string(getpid());
    FILE* file = std::fopen(temporary.c_str(), "w");
    if (!file)
        return writeFailed(path, errno);
    int error = 0;
    // Flushing here brings out errors of buffered data before the rename; the first error is kept
    // through the later steps.
    if (std::fwrite(text.data(), 1, text.size(), file) != text.size() || std::fflush(file) != 0)
        error = errno ? errno : EIO;
    if (std::fclose(file) != 0 && !error)
        error = errno ? errno : EIO;
    if (!error && std::rename(temporary.c_str(), target.c_str()) != 0)
        error = errno;
    if (error) {
        std::remove(temporary.c_str());
        return writeFailed(path, error);
    }
    return fileOk();
}

int openWithoutWaiting(const std::string& path)
{
    // Without O_NONBLOCK, opening a FIFO for writing waits for a reader; with it, the open fails
    // with ENXIO. Without O_CREAT, the path must already exist.
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    const int flags = ::fcntl(fd, F_GETFL);
    // Blocking mode is restored so that a slow reader makes writes wait instead of fail with
    // EAGAIN.
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

std::string openFailureReason(int error)
{
    if (error == ENXIO)
        return "a FIFO that no process reads";
    return std::strerror(error);
}

FileResult writeFileOrThrough(const std::string& path, const std::string& text)
{
    if (outputKind(path) != OutputKind::Special)
        return writeFileWhole(path, text);
    const int fd = openWithoutWaiting(path);
    if (fd < 0)
        return {FileStatus::WriteFailed,
                "cannot write " + path + ": " + openFailureReason(errno)};
    int error = 0;
    // A write may take only part: if 4096 of 10000 bytes go out, the next starts at offset 4096. A
    // zero result counts as EIO, which keeps the loop from spinning.
    for (size_t done = 0; done < text.size();) {
        const ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0) {
            error = wrote < 0 ? errno : EIO;
            break;
        }
        done += static_cast<size_t>(wrote);
    }
    if (::close(fd) != 0 && !error && errno != EINTR)
        error = errno;
    if (error)
        return writeFailed(path, error);
    return fileOk();
}
