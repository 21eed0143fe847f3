#pragma once
#include <string>

// Outcome of reading or writing one file.
enum class FileStatus {
    Ok,
    CannotOpen,  // missing or unreadable
    Malformed,   // opened, but not what the format says (a directory included)
    WriteFailed, // an output that could not be written whole
};

struct FileResult {
    FileStatus status = FileStatus::Ok;
    // One line naming the file, the line and the problem; empty when Ok.
    std::string message;

    bool ok() const { return status == FileStatus::Ok; }
};

FileResult fileOk();
FileResult cannotOpen(const std::string& path, int error);
FileResult malformed(const std::string& path, int line, const std::string& problem);
FileResult writeFailed(const std::string& path, int error);
