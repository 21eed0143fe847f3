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

struct RunResult {
    int status = -1;
    std::string out, err;
};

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
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

// Generates a sentence into `dir`; `options` are extra generator options.
inline int makeSentence(const ScratchDir& dir, int sentence, int frames, const std::string& motion,
                        const std::string& options = "")
{
    return shell(std::string(MAKE_SENTENCE_BIN) + " --dir " + quoted(dir.path().string()) +
                 " --sentence " + std::to_string(sentence) + " --frames " + std::to_string(frames) +
                 " --motion " + motion + " " + options + " > /dev/null");
}

// Runs facereel in `dir` with the given argument text (already quoted).
inline RunResult runFacereel(const ScratchDir& dir, const std::string& args)
{
    RunResult r;
    r.status = shell("cd " + quoted(dir.path().string()) + " && " + FACEREEL_BIN + " " + args +
                     " > run.out 2> run.err");
    r.out = readText(dir.file("run.out"));
    r.err = readText(dir.file("run.err"));
    return r;
}

inline std::vector<std::string> splitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

inline std::vector<std::string> words(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> out;
    std::string w;
    while (in >> w)
        out.push_back(w);
    return out;
}

inline std::string fapFile(const ScratchDir& dir, int sentence)
{
    char name[128];
    std::snprintf(name, sizeof name, "C:/Program Files/Zorvix/Faps/arctic_a%04d.fap", sentence);
    return dir.file(name);
}

inline std::string gestureFile(const ScratchDir& dir)
{
    return dir.file("c:/head_gestures.dat");
}

inline std::string landmarkFile(const ScratchDir& dir, int sentence, int frame)
{
    char name[128];
    std::snprintf(name, sizeof name, "d:/tomel/final/asfs/arctic_a%04d_%04d.asf", sentence, frame);
    return dir.file(name);
}

inline std::string videoFile(const ScratchDir& dir, int sentence)
{
    char name[128];
    std::snprintf(name, sizeof name, "d:/tomel/final/videos/arctic_a%04d.avi", sentence);
    return dir.file(name);
}

inline std::string calibrationFile(const ScratchDir& dir)
{
    return dir.file("D:/tomel/final/fapu-arctic_a0005_0050.asf");
}

// Reads `count` number pairs of a landmark or calibration file.
inline std::vector<double> readPairs(const std::string& path)
{
    std::ifstream in(path);
    std::vector<double> v;
    double x;
    while (in >> x)
        v.push_back(x);
    return v;
}
