#pragma once
// The one place that knows the sentence tree: where a sentence's video, its
// per-frame landmark files, the calibration file, the FAP file, the gesture
// file and the face cascade lie under a root directory.
//
// The tree keeps the names of the recording setup it comes from. On this
// platform "d:", "D:", "C:" and "c:" are plain directories below the root, so
// a run finds its inputs wherever the root is.
#include <string>
#include <vector>

struct SentenceLayout {
    std::string root; // empty: the working directory
};

// "arctic_a0160": the corpus name of a sentence, number with at least four digits.
std::string sentenceName(int sentence);

std::string videoPath(const SentenceLayout& layout, int sentence);
std::string landmarkPath(const SentenceLayout& layout, int sentence, int frame);
std::string calibrationPath(const SentenceLayout& layout);
std::string fapPath(const SentenceLayout& layout, int sentence);
std::string gesturePath(const SentenceLayout& layout);
std::string cascadePath(const SentenceLayout& layout);

// The directories of the tree, root first: videos, landmark files,
// calibration file, FAP files, gesture file.
std::string videoDirectory(const SentenceLayout& layout);
std::string landmarkDirectory(const SentenceLayout& layout);
std::string calibrationDirectory(const SentenceLayout& layout);
std::string fapDirectory(const SentenceLayout& layout);
std::string gestureDirectory(const SentenceLayout& layout);
std::vector<std::string> layoutDirectories(const SentenceLayout& layout);

// The tree as usage texts show it, one line an entry ("<indent><path>  <what>"),
// NNNN standing for the sentence and KKKK for the frame.
std::string describeLayout(const char* indent);

// The name to hand the video reader: FFmpeg takes "d:" at the start of a
// relative path for a protocol name, "./" keeps it a plain file name.
std::string videoOpenName(const std::string& path);
