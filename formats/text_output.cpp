/*
 * Writes formatted text through a stdio stream and keeps the first failure in status_, which print
 * checks before doing more. The order is open or openReplacing, then prints, with publish at any
 * point before close. temporary_ is set only while a file waits to be renamed, and close removes
 * whatever it still names.
 */
#include "text_output.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

#include "output_path.h"
#include "whole_file.h"

TextOutput::~TextOutput()
{
    // Unpublished output is removed here as well, but the result is lost; call close to learn it.
    if (file_)
        close();
}

FileResult TextOutput::openFile(const std::string& path, const std::string& opened)
{
    // Reopening finishes the previous file first, before its path and status are overwritten.
    if (file_)
        close();
    path_ = path;
    status_ = fileOk();
    temporary_.clear();
    if (outputKind(path) == OutputKind::Special) {
        const int fd = openWithoutWaiting(path);
        file_ = fd < 0 ? nullptr : ::fdopen(fd, "w");
        if (!file_) {
            status_ = {FileStatus::WriteFailed,
                       "cannot open " + path + " for writing: " + openFailureReason(errno)};
            if (fd >= 0)
                ::close(fd);
        }
        return status_;
    }
    file_ = std::fopen(opened.c_str(), "w");
    if (!file_)
        status_ = {FileStatus::WriteFailed,
                   "cannot open " + path + " for writing: " + std::strerror(errno)};
    return status_;
}

FileResult TextOutput::open(const std::string& path)
{
    return openFile(path, path);
}

FileResult TextOutput::openReplacing(const std::string& path)
{
    if (outputKind(path) == OutputKind::Special)
        return openFile(path, path);
    // Placed beside the target so that the rename stays in one directory; the process id keeps
    // concurrent runs apart.
    const std::string temporary = wholeFileTarget(path) + ".part" + std::to_string(::getpid());
    openFile(path, temporary);
    // Set after openFile, which clears it.
    if (file_)
        temporary_ = temporary;
    return status_;
}

FileResult TextOutput::publish()
{
    if (!file_ || temporary_.empty())
        return status_;
    // The open stream follows the renamed file, so later prints land under the final name. If the
    // rename fails, temporary_ stays set and close removes the file.
    if (std::rename(temporary_.c_str(), wholeFileTarget(path_).c_str()) != 0)
        fail(errno);
    else
        temporary_.clear();
    return status_;
}

void TextOutput::fail(int error)
{
    if (status_.ok())
        status_ = writeFailed(path_, error ? error : EIO);
}

void TextOutput::print(const char* format, ...)
{
    if (!file_ || !status_.ok())
        return;
    va_list args;
    va_start(args, format);
    // Cleared so that an older error is not reported; a failure that sets none becomes EIO in
    // fail.
    errno = 0;
    const int written = std::vfprintf(file_, format, args);
    va_end(args);
    if (written < 0)
        fail(errno);
}

FileResult TextOutput::close()
{
    if (!file_)
        return status_;
    errno = 0;
    if (std::fflush(file_) != 0)
        fail(errno);
    // A file whose directory was removed while it was written takes every
    // write and is lost on close: count that as a failed write too.
    struct stat info;
    // Must run while the descriptor is still open; the link count has meaning only for regular
    // files.
    if (fstat(fileno(file_), &info) == 0 && S_ISREG(info.st_mode) && info.st_nlink == 0)
        fail(ENOENT);
    errno = 0;
    if (std::fclose(file_) != 0)
        fail(errno);
    file_ = nullptr;
    // Never put under its name: the path keeps what it held.
    if (!temporary_.empty()) {
        std::remove(temporary_.c_str());
        temporary_.clear();
    }
    return status_;
}
