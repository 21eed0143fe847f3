/*
 * Puts a video at its destination and checks that a video can be decoded. Placement tries a hard
 * link first and falls back to a checked byte copy, building under a temporary name that a rename
 * then publishes. Failures come back as false with a message; the decoding check returns only a
 * bool.
 */
#include "video_placement.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

#include "formats/sentence_layout.h"
#include "video_reader.h"

namespace {

// Streams `source` into `target`, every write checked.
bool copyFile(const std::string& source, const std::string& target, std::string& error)
{
    FILE* in = std::fopen(source.c_str(), "rb");
    if (!in) {
        error = "cannot read " + source + ": " + std::strerror(errno);
        return false;
    }
    FILE* out = std::fopen(target.c_str(), "wb");
    if (!out) {
        error = "cannot write " + target + ": " + std::strerror(errno);
        std::fclose(in);
        return false;
    }
    static char buffer[1 << 16];
    int failure = 0;
    std::string failed = target;
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0)
        if (std::fwrite(buffer, 1, got, out) != got) {
            failure = errno ? errno : EIO;
            break;
        }
    // fread returns 0 both at the end and on an error; only ferror tells them apart.
    if (!failure && std::ferror(in)) {
        failure = errno ? errno : EIO;
        failed = source;
    }
    std::fclose(in);
    // Buffered bytes may reach the disk only here, so a full disk can first show up now. An
    // earlier failure keeps its own message.
    if (std::fclose(out) != 0 && !failure)
        failure = errno ? errno : EIO;
    if (failure) {
        error = (failed == source ? "cannot read " : "cannot write ") + failed + ": " +
                std::strerror(failure);
        return false;
    }
    return true;
}

} // namespace

bool placeVideo(const std::string& source, const std::string& destination, std::string& how,
                std::string& error)
{
    struct stat from, to;
    if (::stat(source.c_str(), &from) != 0) {
        error = "cannot read " + source + ": " + std::strerror(errno);
        return false;
    }
    // Equal device and inode also catch an earlier hard link. Renaming one link over another of
    // the same file does nothing, which would leave the temporary name behind.
    if (::stat(destination.c_str(), &to) == 0 && from.st_dev == to.st_dev &&
        from.st_ino == to.st_ino) {
        how = "in place";
        return true;
    }
    const std::string temporary = destination + ".part" + std::to_string(::getpid());
    // link refuses an existing name, so a leftover must go first.
    std::remove(temporary.c_str());
    if (::link(source.c_str(), temporary.c_str()) == 0) {
        how = "linked";
    } else if (copyFile(source, temporary, error)) {
        how = "copied";
    } else {
        std::remove(temporary.c_str());
        return false;
    }
    if (std::rename(temporary.c_str(), destination.c_str()) != 0) {
        error = "cannot write " + destination + ": " + std::strerror(errno);
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

bool videoOpens(const std::string& path)
{
    VideoReader video;
    BgrPicture first;
    return video.open(videoOpenName(path)) && video.read(first);
}
