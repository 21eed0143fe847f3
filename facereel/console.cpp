#include "console.h"

#include <cstdarg>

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
    std::fputs("facereel: ", err_);
    va_list args;
    va_start(args, format);
    std::vfprintf(err_, format, args);
    va_end(args);
    std::fputc('\n', err_);
    std::fflush(err_);
}

void Console::flush()
{
    std::fflush(out_);
    std::fflush(err_);
}
