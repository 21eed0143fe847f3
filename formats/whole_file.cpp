#include "whole_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <unistd.h>

FileResult writeFileWhole(const std::string& path, const std::string& text)
{
    const std::string temporary = path + ".part" + std::to_string(getpid());
    FILE* file = std::fopen(temporary.c_str(), "w");
    if (!file)
        return writeFailed(path, errno);
    int error = 0;
    if (std::fwrite(text.data(), 1, text.size(), file) != text.size() || std::fflush(file) != 0)
        error = errno ? errno : EIO;
    if (std::fclose(file) != 0 && !error)
        error = errno ? errno : EIO;
    if (!error && std::rename(temporary.c_str(), path.c_str()) != 0)
        error = errno;
    if (error) {
        std::remove(temporary.c_str());
        return writeFailed(path, error);
    }
    return fileOk();
}
