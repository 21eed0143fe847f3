/*
 * Finds sentences and frames from directory entries alone, without opening the files. A number is
 * first parsed out of a name, then the layout builds the path for that number, and the entry
 * counts only if both names agree. Sentences from the video, FAP and landmark directories are
 * merged in one set, so a sentence present in several is listed once.
 */
#include "formats/sentence_listing.h"

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>

#include <dirent.h>

namespace {

// The plain names in one directory; none when it cannot be read.
std::vector<std::string> directoryNames(const std::string& directory)
{
    std::vector<std::string> names;
    DIR* dir = opendir(directory.c_str());
    if (!dir)
        return names;
    // The names are copied because the entry belongs to the directory stream. "." and ".." come
    // along and fail the later name checks.
    while (const dirent* entry = readdir(dir))
        names.emplace_back(entry->d_name);
    closedir(dir);
    return names;
}

// The number written at `position` (decimal digits only), or -1.
int numberAt(const std::string& name, size_t position)
{
    size_t end = position;
    while (end < name.size() && name[end] >= '0' && name[end] <= '9')
        ++end;
    // Nine digits at most, 999999999, fit in an int; ten might not, so atoi below never sees a
    // number too large.
    if (end == position || end - position > 9)
        return -1;
    return std::atoi(name.c_str() + position);
}

std::string fileName(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The sentence whose file in `directory` is `name`, as `pathOf` names it; -1
// for any other name.
template<typename PathOf> int sentenceOf(const std::string& name, PathOf pathOf)
{
    // "arctic_a": a sentence's name without its (at least four) digits.
    const std::string prefix = sentenceName(0).substr(0, sentenceName(0).size() - 4);
    if (name.compare(0, prefix.size(), prefix) != 0)
        return -1;
    const int sentence = numberAt(name, prefix.size());
    if (sentence < 0)
        return -1;
    // Rebuilding refuses other spellings: "arctic_a00007.avi" parses as 7, but sentence 7 is
    // "arctic_a0007.avi".
    return fileName(pathOf(sentence)) == name ? sentence : -1;
}

} // namespace

std::vector<int> listSentences(const SentenceLayout& layout)
{
    std::set<int> sentences;
    for (const std::string& name : directoryNames(videoDirectory(layout))) {
        const int s = sentenceOf(name, [&](int n) { return videoPath(layout, n); });
        if (s >= 0)
            sentences.insert(s);
    }
    for (const std::string& name : directoryNames(fapDirectory(layout))) {
        const int s = sentenceOf(name, [&](int n) { return fapPath(layout, n); });
        if (s >= 0)
            sentences.insert(s);
    }
    for (const std::string& name : directoryNames(landmarkDirectory(layout))) {
        // "<sentence>_<frame>.asf": the sentence part ends at the underscore.
        const size_t underscore = name.find('_', sentenceName(0).size() - 4);
        // A name shorter than the start of the search ends here as well.
        if (underscore == std::string::npos)
            continue;
        const int frame = numberAt(name, underscore + 1);
        if (frame < 0)
            continue;
        const int s = sentenceOf(name, [&](int n) { return landmarkPath(layout, n, frame); });
        if (s >= 0)
            sentences.insert(s);
    }
    return {sentences.begin(), sentences.end()};
}

std::vector<int> listLandmarkFrames(const SentenceLayout& layout, int sentence)
{
    // The closing underscore keeps longer numbers out: sentence 1000 does not match
    // "arctic_a10000_0001.asf".
    const std::string prefix = sentenceName(sentence) + "_";
    std::vector<int> frames;
    for (const std::string& name : directoryNames(landmarkDirectory(layout))) {
        if (name.compare(0, prefix.size(), prefix) != 0)
            continue;
        const int frame = numberAt(name, prefix.size());
        if (frame >= 0 && fileName(landmarkPath(layout, sentence, frame)) == name)
            frames.push_back(frame);
    }
    // readdir promises no order.
    std::sort(frames.begin(), frames.end());
    return frames;
}
