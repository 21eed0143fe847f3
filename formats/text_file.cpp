#include "text_file.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>

FileResult loadTextFile(const std::string& path, std::string& text)
{
    text.clear();
    FILE* file = std::fopen(path.c_str(), "r");
    if (!file)
        return cannotOpen(path, errno);
    struct stat info;
    if (fstat(fileno(file), &info) == 0 && S_ISDIR(info.st_mode)) {
        std::fclose(file);
        return malformed(path, 0, "is a directory, not a file");
    }
    char chunk[4096];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        text.append(chunk, got);
    const bool failed = std::ferror(file) != 0;
    const int error = errno;
    std::fclose(file);
    if (failed)
        return malformed(path, 0, std::string("cannot be read: ") + std::strerror(error));
    return fileOk();
}

bool NumberScanner::skipSpace()
{
    while (*position && std::isspace(static_cast<unsigned char>(*position))) {
        if (*position == '\n')
            ++line;
        ++position;
    }
    return *position != '\0';
}

std::string NumberScanner::word() const
{
    const char* end = position;
    while (*end && !std::isspace(static_cast<unsigned char>(*end)) && end - position < 24)
        ++end;
    return std::string(position, end);
}

bool NumberScanner::readNumber(double& value, std::string& problem)
{
    if (!skipSpace()) {
        problem = "the file ends here";
        return false;
    }
    char* end = nullptr;
    value = std::strtod(position, &end);
    if (end == position) {
        problem = "\"" + word() + "\" is not a number";
        return false;
    }
    if (!std::isfinite(value)) {
        problem = "\"" + word() + "\" is not a finite number";
        return false;
    }
    position = end;
    return true;
}
