#pragma once
// Loading a small text input whole, and scanning it for decimal numbers with
// the line each number stands on, so that every reader can say where a file
// goes wrong.
#include <string>

#include "file_result.h"

// Reads the whole file into `text`. A directory or an unreadable file gives a
// failed result naming the path.
FileResult loadTextFile(const std::string& path, std::string& text);

// Walks a text of white-space separated numbers.
struct NumberScanner {
    const char* position;
    int line = 1;

    explicit NumberScanner(const std::string& text)
        : position(text.c_str())
    {
    }

    // Skips white space; false at the end of the text.
    bool skipSpace();
    // Reads one finite decimal number ("%lf" syntax). On failure `problem`
    // says what stands there and the position is left on it.
    bool readNumber(double& value, std::string& problem);
    // The characters up to the next white space, for messages.
    std::string word() const;
};
