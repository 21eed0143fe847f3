#pragma once
// Every progress and diagnostic line of a run passes through one console, in
// the order the steps print them; failures go to standard error, after the
// progress lines written so far.
#include <cstdarg>
#include <cstdio>
#include <string>

// Writes "<program>: <formatted text>\n" to `stream` and flushes it: the one
// shape of every tool's failure line.
void printProgramLine(FILE* stream, const char* program, const char* format, va_list args);

// The lines of a program that writes progress and failures alike to one
// stream, each in printProgramLine's shape.
class ProgramLog {
public:
    ProgramLog(FILE* out, const char* program)
        : out_(out)
        , program_(program)
    {
    }

    void line(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // `message` as one line; returns 1, a failed run's exit status.
    int fail(const std::string& message);

private:
    FILE* out_;
    const char* program_;
};

class Console {
public:
    explicit Console(FILE* out = stdout, FILE* err = stderr)
        : out_(out)
        , err_(err)
    {
    }

    // One progress line; the format ends with "\n".
    void print(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // One failure line "<program>: <text>\n" on the error stream, or
    // "<program>: <subject>: <text>\n" while a subject is set.
    void fail(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // What the failure lines are about (a batch names its sentence); empty:
    // nothing.
    void setSubject(const std::string& subject)
    {
        prefix_ = subject.empty() ? "" : "facereel: " + subject;
    }
    void flush();

private:
    FILE* out_;
    FILE* err_;
    std::string prefix_;
};
