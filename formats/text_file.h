#pragma once
// Loading a small text input whole, and scanning it for decimal numbers with
// the line each number stands on, so that every reader can say where a file
// goes wrong.
#include <string>

#include "file_result.h"

// Reads the whole file into `text`. A directory or an unreadable file gives a
// failed result naming the path.
FileResult loadTextFile(const std::string& path, std::string& text);

// What the readers of number files share: the file loaded whole, a UTF-8
// byte-order mark at its start dropped (editors on other systems add one),
// a NUL byte refused with its line (the scanners would take it for the end of
// the text and read a shorter file), and, with `needsLineEnd`, a last line
// without its line end refused as cut off: our writers end every line, so a
// missing one means the copy stopped inside a number ("-204" read as "-20").
FileResult loadNumberText(const std::string& path, std::string& text, bool needsLineEnd);

// `word` for a message: bytes outside printable ASCII shown as \xHH, so a
// message stays one readable line whatever the file holds.
std::string printableWord(const std::string& word);

// The problem of a word where a number belongs: names the first byte that is
// not plain text, or quotes the word.
std::string notANumberProblem(const std::string& word);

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
    // Skips white space up to the end of the line; true when a word follows
    // on the same line.
    bool skipBlank();
    // Reads one finite decimal number ("%lf" syntax) that ends at white space
    // or at the end of the text. On failure `problem` says what stands there
    // and the position is left on it.
    bool readNumber(double& value, std::string& problem);
    // The characters up to the next white space, for messages.
    std::string word() const;
};
