#pragma once
// A text output file written line by line, every write checked: the first
// failure (full disk, size limit, a file removed with its directory while it
// was written) is kept with its reason, so the run can stop and say which
// file failed instead of ending with a truncated file reported as success.
#include <cstdio>
#include <string>

#include "file_result.h"

class TextOutput {
public:
    TextOutput() = default;
    TextOutput(const TextOutput&) = delete;
    TextOutput& operator=(const TextOutput&) = delete;
    ~TextOutput();

    // Opens (truncates) `path` for writing. What is not a regular file (a
    // device, a FIFO) is opened without waiting: a FIFO that no process
    // reads fails at once instead of blocking the run.
    FileResult open(const std::string& path);
    // Opens a temporary file next to `path` instead: `path` keeps what it
    // held until publish() renames the temporary over it, and a close()
    // before that removes the temporary. A symbolic link is followed; what is
    // not a regular file is written through as open() does.
    FileResult openReplacing(const std::string& path);
    // Puts the file under its name; writing goes on into it.
    FileResult publish();
    // printf-style; does nothing once a write has failed.
    void print(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Flushes and closes; the result covers every write since open.
    FileResult close();

    bool isOpen() const { return file_ != nullptr; }
    // The first failure so far (Ok while every write succeeded).
    const FileResult& status() const { return status_; }
    const std::string& path() const { return path_; }

private:
    void fail(int error);

    FileResult openFile(const std::string& path, const std::string& opened);

    FILE* file_ = nullptr;
    std::string path_;
    std::string temporary_; // the name written to until publish(); empty: none
    FileResult status_;
};
