/*
 * Builds the path names of the sentence tree from fixed relative directories and a root; nothing
 * here touches the disk. Each file path is a directory function's result plus a file name, and
 * each directory goes through under(), so a changed constant reaches the paths, the directory list
 * and the usage text together.
 */
#include "formats/sentence_layout.h"

#include <algorithm>
#include <cstdio>

namespace {

// Relative paths of the tree, as the recording setup named them.
constexpr const char* kVideoDirectory = "d:/tomel/final/videos";
constexpr const char* kLandmarkDirectory = "d:/tomel/final/asfs";
// Case counts on this platform: "D:" is another folder than the "d:" of the videos and landmark
// files, and "C:" below another than "c:".
constexpr const char* kCalibrationDirectory = "D:/tomel/final";
constexpr const char* kCalibrationFile = "fapu-arctic_a0005_0050.asf";
constexpr const char* kFapDirectory = "C:/Program Files/Zorvix/Faps";
constexpr const char* kGestureDirectory = "c:";
constexpr const char* kGestureFile = "head_gestures.dat";
constexpr const char* kCascadeFile = "haarcascade_frontalface_alt.xml";

// Joins with exactly one slash when the root ends in none or one: "data" and "data/" both give
// "data/d:/tomel/final/videos". An empty root must add no slash, or the path would become
// absolute.
std::string under(const SentenceLayout& layout, const std::string& relative)
{
    if (layout.root.empty())
        return relative;
    if (layout.root.back() == '/')
        return layout.root + relative;
    return layout.root + "/" + relative;
}

// Pads to four digits but never cuts: 7 gives "0007" and 12345 gives "12345".
std::string fourDigits(int number)
{
    char text[16];
    std::snprintf(text, sizeof text, "%04d", number);
    return text;
}

} // namespace

std::string sentenceName(int sentence)
{
    return "arctic_a" + fourDigits(sentence);
}

std::string videoDirectory(const SentenceLayout& layout)
{
    return under(layout, kVideoDirectory);
}

std::string landmarkDirectory(const SentenceLayout& layout)
{
    return under(layout, kLandmarkDirectory);
}

std::string calibrationDirectory(const SentenceLayout& layout)
{
    return under(layout, kCalibrationDirectory);
}

std::string fapDirectory(const SentenceLayout& layout)
{
    return under(layout, kFapDirectory);
}

std::string gestureDirectory(const SentenceLayout& layout)
{
    return under(layout, kGestureDirectory);
}

std::string videoPath(const SentenceLayout& layout, int sentence)
{
    return videoDirectory(layout) + "/" + sentenceName(sentence) + ".avi";
}

std::string landmarkPath(const SentenceLayout& layout, int sentence, int frame)
{
    // Sentence 160, frame 12 gives "arctic_a0160_0012.asf".
    return landmarkDirectory(layout) + "/" + sentenceName(sentence) + "_" + fourDigits(frame) +
           ".asf";
}

std::string calibrationPath(const SentenceLayout& layout)
{
    return calibrationDirectory(layout) + "/" + kCalibrationFile;
}

std::string fapPath(const SentenceLayout& layout, int sentence)
{
    return fapDirectory(layout) + "/" + sentenceName(sentence) + ".fap";
}

std::string gesturePath(const SentenceLayout& layout)
{
    return gestureDirectory(layout) + "/" + kGestureFile;
}

std::string cascadePath(const SentenceLayout& layout)
{
    return under(layout, kCascadeFile);
}

std::vector<std::string> layoutDirectories(const SentenceLayout& layout)
{
    return {videoDirectory(layout), landmarkDirectory(layout), calibrationDirectory(layout),
            fapDirectory(layout), gestureDirectory(layout)};
}

std::string describeLayout(const char* indent)
{
    // The empty root makes the usage text show paths relative to the working directory.
    const SentenceLayout here;
    const std::string sentence = "arctic_aNNNN";
    const struct {
        std::string path;
        const char* what;
    } entries[] = {
        {videoDirectory(here) + "/" + sentence + ".avi", "the sentence video"},
        {landmarkDirectory(here) + "/" + sentence + "_KKKK.asf", "72 landmarks of frame KKKK"},
        {calibrationPath(here), "the speaker's calibration points"},
        {cascadePath(here), "the face detector"},
        {fapDirectory(here) + "/" + sentence + ".fap", "the smoothed FAP stream (written)"},
        {gesturePath(here), "one head motion line a frame (written)"},
    };
    std::string text;
    for (const auto& e : entries) {
        std::string line = indent + e.path;
        // Pads to column 50, yet keeps at least two blanks before the description: a line of 43
        // characters grows to 50, one of 49 to 51.
        line.resize(std::max<size_t>(line.size() + 2, 50), ' ');
        text += line + e.what + "\n";
    }
    return text;
}

std::string videoOpenName(const std::string& path)
{
    // An absolute path cannot start with a drive name and stays as it is; an empty one becomes
    // "./".
    return !path.empty() && path[0] == '/' ? path : "./" + path;
}
