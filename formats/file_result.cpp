/*
 * Builds the results that the file readers and writers return, joining the path and the problem
 * into one message; the error arguments are errno values.
 */
#include "file_result.h"

#include <cstring>

FileResult fileOk()
{
    return {};
}

FileResult cannotOpen(const std::string& path, int error)
{
    return {FileStatus::CannotOpen, path + ": " + std::strerror(error)};
}

FileResult malformed(const std::string& path, int line, const std::string& problem)
{
    std::string message = path;
    if (line > 0)
        message += ", line " + std::to_string(line);
    return {FileStatus::Malformed, message + ": " + problem};
}

FileResult writeFailed(const std::string& path, int error)
{
    return {FileStatus::WriteFailed, "cannot write " + path + ": " + std::strerror(error)};
}
