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

    // Opens (truncates) `path` for writing.
    FileResult open(const std::string& path);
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

    FILE* file_ = nullptr;
    std::string path_;
    FileResult status_;
};
