#pragma once
// Checks made before an output is written: that it is no file the run reads,
// and what kind of thing stands at its path.
#include <map>
#include <string>
#include <utility>

#include <sys/types.h>

#include "file_result.h"

// True when both paths name one file, whatever the names (hard links,
// symbolic links, "./a" and "a"): the same device and inode when both exist,
// else the same path once its folders' links, "." and ".." are resolved, so
// two outputs that are yet to be written are told apart too.
bool sameFile(const std::string& a, const std::string& b);

// The files a run reads, known by device and inode.
class InputFiles {
public:
    // Inputs that do not exist are skipped: false for them.
    bool add(const std::string& path);
    // The input `path` is the same file as, or nullptr.
    const std::string* find(const std::string& path) const;

private:
    std::map<std::pair<dev_t, ino_t>, std::string> files_;
};

// A failed result naming `output` and the input when `output` is the same
// file as one of `inputs` (`what` names the output: "video", "gesture
// file"); Ok otherwise.
FileResult refuseInputAsOutput(const std::string& output, const InputFiles& inputs,
                               const char* what);

// What stands at an output's path.
enum class OutputKind {
    Absent,  // nothing yet
    Regular, // a regular file, or a symbolic link to one
    Special, // a FIFO, a device or a socket (or a link to one)
    Other,   // a directory, or a link that leads nowhere
};

OutputKind outputKind(const std::string& path);

// The path a file written whole goes to: a symbolic link is followed to its
// target, so the rename replaces the target and the link stays.
std::string wholeFileTarget(const std::string& path);

// For outputs written whole (a temporary file renamed over the path): a
// failed result when something other than a regular file stands at `path`,
// which a rename would replace.
FileResult refuseSpecialOutput(const std::string& path);
