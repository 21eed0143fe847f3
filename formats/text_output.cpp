#include "text_output.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>

#include <sys/stat.h>

TextOutput::~TextOutput()
{
    if (file_)
        std::fclose(file_);
}

FileResult TextOutput::open(const std::string& path)
{
    if (file_)
        close();
    path_ = path;
    status_ = fileOk();
    file_ = std::fopen(path.c_str(), "w");
    if (!file_)
        status_ = {FileStatus::WriteFailed,
                   "cannot open " + path + " for writing: " + std::strerror(errno)};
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
    if (fstat(fileno(file_), &info) == 0 && S_ISREG(info.st_mode) && info.st_nlink == 0)
        fail(ENOENT);
    errno = 0;
    if (std::fclose(file_) != 0)
        fail(errno);
    file_ = nullptr;
    return status_;
}
