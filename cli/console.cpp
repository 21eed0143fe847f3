/*
 * Turns printf-style calls into output on the streams handed over at construction, which stay open
 * here. Failure lines share one helper that also flushes, while progress text stays buffered until
 * a failure or an explicit flush.
 */
#include "cli/console.h"

#include <cstdarg>

void printProgramLine(FILE* stream, const char* program, const char* format, va_list args)
{
    std::fputs(program, stream);
    std::fputs(": ", stream);
    std::vfprintf(stream, format, args);
    std::fputc('\n', stream);
    std::fflush(stream);
}

void ProgramLog::line(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    printProgramLine(out_, program_, format, args);
    va_end(args);
}

int ProgramLog::fail(const std::string& message)
{
    // Passed through "%s", so a percent sign in the message prints as it stands.
    line("%s", message.c_str());
    return 1;
}

void Console::print(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vfprintf(out_, format, args);
    va_end(args);
}

void Console::fail(const char* format, ...)
{
    // Standard output first, so that the two streams read in the order the
    // program wrote them.
    std::fflush(out_);
    va_list args;
    va_start(args, format);
    // A set prefix already starts with "facereel: ".
    printProgramLine(err_, prefix_.empty() ? "facereel" : prefix_.c_str(), format, args);
    va_end(args);
}

void Console::flush()
{
    std::fflush(out_);
    std::fflush(err_);
}
