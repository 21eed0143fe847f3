/*
 * Checks output paths against a run's inputs and against targets that cannot be replaced by a
 * rename. Existing files are compared by device and inode, so two spellings or a link and its
 * target count as one file; sameFile compares names only when neither file exists. Inputs must be
 * added to InputFiles before refuseInputAsOutput can recognise them.
 */
#include "output_path.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <sys/stat.h>

namespace {

// `path` with every part that exists resolved (links, "." and ".."), the
// rest appended as written; on an error, the absolute path as written.
std::filesystem::path resolved(const std::string& path)
{
    std::error_code error;
    std::filesystem::path full = std::filesystem::weakly_canonical(path, error);
    if (error)
        full = std::filesystem::absolute(path, error).lexically_normal();
    return full;
}

} // namespace

bool sameFile(const std::string& a, const std::string& b)
{
    struct stat first, second;
    const bool firstExists = ::stat(a.c_str(), &first) == 0;
    const bool secondExists = ::stat(b.c_str(), &second) == 0;
    if (firstExists && secondExists)
        return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
    // One name cannot be both an existing file and a missing one.
    return !firstExists && !secondExists && resolved(a) == resolved(b);
}

bool InputFiles::add(const std::string& path)
{
    struct stat info;
    if (::stat(path.c_str(), &info) != 0)
        return false;
    // An inode number is unique within one device only, so the key needs both.
    files_.emplace(std::make_pair(info.st_dev, info.st_ino), path);
    return true;
}

// The result points into files_, so it must not be used after this object is gone. It names the
// input as it was added, which may differ from the path asked about.
const std::string* InputFiles::find(const std::string& path) const
{
    struct stat info;
    if (::stat(path.c_str(), &info) != 0)
        return nullptr; // a new file is no input
    const auto found = files_.find(std::make_pair(info.st_dev, info.st_ino));
    return found == files_.end() ? nullptr : &found->second;
}

FileResult refuseInputAsOutput(const std::string& output, const InputFiles& inputs,
                               const char* what)
{
    if (const std::string* input = inputs.find(output))
        return {FileStatus::WriteFailed, std::string("refusing to write the ") + what + " " +
                                             output + ": it is the input " + *input +
                                             ", which the run reads"};
    return fileOk();
}

OutputKind outputKind(const std::string& path)
{
    struct stat link, target;
    // lstat looks at the link itself and stat at its target. With stat alone, a dangling link
    // would look like a missing file.
    if (::lstat(path.c_str(), &link) != 0)
        return OutputKind::Absent;
    if (::stat(path.c_str(), &target) != 0)
        return OutputKind::Other; // a dangling link
    if (S_ISREG(target.st_mode))
        return OutputKind::Regular;
    if (S_ISFIFO(target.st_mode) || S_ISCHR(target.st_mode) || S_ISBLK(target.st_mode) ||
        S_ISSOCK(target.st_mode))
        return OutputKind::Special;
    return OutputKind::Other;
}

// A rename onto a link replaces the link, not the file behind it, so the target's path is returned
// for the new file to go there. A path that is missing, not a link, or a link that cannot be
// resolved comes back unchanged.
std::string wholeFileTarget(const std::string& path)
{
    struct stat link;
    if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode))
        return path;
    char resolved[PATH_MAX];
    if (!::realpath(path.c_str(), resolved))
        return path;
    return resolved;
}

FileResult refuseSpecialOutput(const std::string& path)
{
    switch (outputKind(path)) {
    case OutputKind::Absent:
    // A missing file is as good as a regular one here: the rename creates the first and replaces
    // the second.
    case OutputKind::Regular:
        return fileOk();
    case OutputKind::Special:
        return {FileStatus::WriteFailed,
                "refusing to write " + path +
                    ": it is not a regular file (a FIFO or a device), and the output is "
                    "written whole under a temporary name and renamed over it"};
    case OutputKind::Other:
        break;
    }
    return {FileStatus::WriteFailed,
            "refusing to write " + path + ": it is a directory or a link that leads nowhere"};
}
