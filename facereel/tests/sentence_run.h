/*
 * Lets a test drive the two programs through the shell and inspect the results. A test first
 * generates a sentence into a scratch directory, then runs facereel there, and finds the files
 * through the path helpers, which root the sentence layout in that directory. The parsing helpers
 * split text into lines, words or numbers and leave checking the counts to the caller.
 */
#pragma once
// Runs the sentence generator and facereel in a scratch working directory
// and reads back what they wrote.
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>

#include "scratch_dir.h"
#include "formats/sentence_layout.h"

struct RunResult {
    int status = -1;
    std::string out, err;
};

// Makes one shell word of any text: a single quote closes the quoting, is added escaped, and opens
// it again, so it's becomes 'it'\''s'.
inline std::string quoted(const std::string& s)
{
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

inline int shell(const std::string& command)
{
    int raw = std::system(command.c_str());
    // -1 stands for a shell that could not be started or was ended by a signal, which no exit
    // status (0 to 255) can be confused with.
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

// Generates a sentence into `dir`; `options` are extra generator options.
inline int makeSentence(const ScratchDir& dir, int sentence, int frames, const std::string& motion,
                        const std::string& options = "")
{
    // The extra options go in unquoted, so one string can carry several of them. Only standard
    // output is discarded; the generator's error messages stay visible.
    return shell(std::string(MAKE_SENTENCE_BIN) + " --dir " + quoted(dir.path().string()) +
                 " --sentence " + std::to_string(sentence) + " --frames " + std::to_string(frames) +
                 " --motion " + motion + " " + options + " > /dev/null");
}

// Runs facereel in `dir` with the given argument text (already quoted).
inline RunResult runFacereel(const ScratchDir& dir, const std::string& args)
{
    RunResult r;
    // The redirections apply after the cd, so both files land in the scratch directory, and each
    // run there overwrites those of the run before.
    r.status = shell("cd " + quoted(dir.path().string()) + " && " + FACEREEL_BIN + " " + args +
                     " > run.out 2> run.err");
    r.out = readText(dir.file("run.out"));
    r.err = readText(dir.file("run.err"));
    return r;
}

// A last line without its newline comes out like a complete one, so a caller that cares must look
// at the end of the text itself.
inline std::vector<std::string> splitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

// Runs of blanks count as one separator, and leading or trailing blanks leave no trace in the
// result.
inline std::vector<std::string> words(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> out;
    std::string w;
    while (in >> w)
        out.push_back(w);
    return out;
}

inline SentenceLayout layoutOf(const ScratchDir& dir)
{
    return SentenceLayout {dir.path().string()};
}

inline std::string fapFile(const ScratchDir& dir, int sentence)
{
    return fapPath(layoutOf(dir), sentence);
}

inline std::string gestureFile(const ScratchDir& dir)
{
    return gesturePath(layoutOf(dir));
}

inline std::string landmarkFile(const ScratchDir& dir, int sentence, int frame)
{
    return landmarkPath(layoutOf(dir), sentence, frame);
}

inline std::string videoFile(const ScratchDir& dir, int sentence)
{
    return videoPath(layoutOf(dir), sentence);
}

inline std::string calibrationFile(const ScratchDir& dir)
{
    return calibrationPath(layoutOf(dir));
}

// Every number of a landmark or calibration file, x and y alternating.
inline std::vector<double> readPairs(const std::string& path)
{
    std::ifstream in(path);
    std::vector<double> v;
    double x;
    // Reading stops at the first text that is not a number, and a file that cannot be opened gives
    // an empty vector; callers check the size to notice either.
    while (in >> x)
        v.push_back(x);
    return v;
}
