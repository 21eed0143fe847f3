/*
 * Loads a text file into a string and walks it number by number, turning whatever goes wrong into
 * a message with a place. loadNumberText builds on loadTextFile and refuses NUL bytes, which
 * matters because the scanner treats the first NUL as the end. NumberScanner keeps a bare pointer
 * into the caller's string, so that string must outlive it and stay unchanged. Its position and
 * line advance together through the skip methods, and readNumber uses word and the message helpers
 * to describe what it stopped on.
 */
#include "text_file.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>

FileResult loadTextFile(const std::string& path, std::string& text)
{
    // Cleared before the open, so a file that cannot be opened leaves no earlier content behind.
    text.clear();
    FILE* file = std::fopen(path.c_str(), "r");
    if (!file)
        return cannotOpen(path, errno);
    struct stat info;
    // Opening a directory for reading can succeed and fail only at the first read, so it is caught
    // here with a clearer message.
    if (fstat(fileno(file), &info) == 0 && S_ISDIR(info.st_mode)) {
        std::fclose(file);
        return malformed(path, 0, "is a directory, not a file");
    }
    char chunk[4096];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        text.append(chunk, got);
    const bool failed = std::ferror(file) != 0;
    // Saved before fclose, which may change errno.
    const int error = errno;
    std::fclose(file);
    if (failed)
        return malformed(path, 0, std::string("cannot be read: ") + std::strerror(error));
    return fileOk();
}

FileResult loadNumberText(const std::string& path, std::string& text, bool needsLineEnd)
{
    FileResult result = loadTextFile(path, text);
    if (!result.ok())
        return result;
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        text.erase(0, 3);
    const size_t nul = text.find('\0');
    if (nul != std::string::npos) {
        const int line = 1 + static_cast<int>(std::count(text.begin(), text.begin() + nul, '\n'));
        return malformed(path, line, "byte 0x00 is not part of a number (a binary file?)");
    }
    if (needsLineEnd && !text.empty() && text.back() != '\n') {
        const size_t start = text.rfind('\n') + 1; // npos + 1 == 0
        const bool blank = std::all_of(text.begin() + start, text.end(), [](char c) {
            return std::isspace(static_cast<unsigned char>(c)) != 0;
        });
        if (!blank) {
            const int line = 1 + static_cast<int>(std::count(text.begin(), text.end(), '\n'));
            return malformed(path, line,
                             "the last line has no line end: the file is cut off");
        }
    }
    return fileOk();
}

std::string printableWord(const std::string& word)
{
    std::string shown;
    for (const char c : word) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7f) {
            shown += c;
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            shown += escaped;
        }
    }
    return shown;
}

std::string notANumberProblem(const std::string& word)
{
    // The first byte outside printable ASCII decides the message. A word of 1.5 followed by byte
    // 0xB0 is reported as byte 0xB0, with the word shown as "1.5\\xB0".
    for (const char c : word) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x7f) {
            char problem[120];
            std::snprintf(problem, sizeof problem, "byte 0x%02X is not part of a number (in \"",
                          byte);
            return problem + printableWord(word) + "\")";
        }
    }
    return "\"" + word + "\" is not a number";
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

bool NumberScanner::skipBlank()
{
    // Stops in front of the line end without consuming it, so the line count needs no change here.
    while (*position && *position != '\n' && std::isspace(static_cast<unsigned char>(*position)))
        ++position;
    return *position != '\0' && *position != '\n';
}

std::string NumberScanner::word() const
{
    // Cut at 24 characters, so a long run without white space cannot swell a message.
    const char* end = position;
    while (*end && !std::isspace(static_cast<unsigned char>(*end)) && end - position < 24)
        ++end;
    return std::string(position, end);
}

bool NumberScanner::readNumber(double& value, std::string& problem)
{
    // strtod would skip white space itself, but without counting lines, so it is skipped here
    // first.
    if (!skipSpace()) {
        problem = "the file ends here";
        return false;
    }
    char* end = nullptr;
    value = std::strtod(position, &end);
    // No digits, or characters stuck to the number, as in "12abc", are both refused. By then value
    // has already been overwritten.
    if (end == position || (*end && !std::isspace(static_cast<unsigned char>(*end)))) {
        problem = notANumberProblem(word());
        return false;
    }
    // strtod also accepts "inf" and "nan", and turns an overflow such as 1e999 into infinity.
    if (!std::isfinite(value)) {
        problem = "\"" + printableWord(word()) + "\" is not a finite number";
        return false;
    }
    // Moves only past the number itself, so line still names its line until the next skip.
    position = end;
    return true;
}
