/*
 * Keeps one memfd for the whole process and rewrites it for each input, so the returned path stays
 * the same while the contents behind it change.
 */
#include "reader_input.h"

#include <cstdio>
#include <cstdlib>

#include <sys/mman.h>
#include <unistd.h>

const std::string& fuzzInputPath(const uint8_t* data, size_t size)
{
    static const int fd = memfd_create("fuzz-input", 0);
    static const std::string path = "/proc/self/fd/" + std::to_string(fd);
    require(fd >= 0, "memfd_create failed");
    // Drops the previous input first: 3 bytes written over 10 would otherwise leave 7 old ones at
    // the end.
    require(ftruncate(fd, 0) == 0, "ftruncate failed");
    size_t done = 0;
    while (done < size) {
        // pwrite may take fewer bytes than asked, so the loop goes on from done.
        const ssize_t wrote = pwrite(fd, data + done, size - done, static_cast<off_t>(done));
        require(wrote > 0, "pwrite failed");
        done += static_cast<size_t>(wrote);
    }
    return path;
}

void require(bool holds, const char* what)
{
    if (!holds) {
        std::fprintf(stderr, "reader rule broken: %s\n", what);
        std::abort();
    }
}

void requireWellFormedResult(const FileResult& result, const char* kind)
{
    if (result.ok()) {
        require(result.message.empty(), "Ok with a message");
        return;
    }
    require(result.status == FileStatus::Malformed, "a failure other than Malformed");
    const std::string prefix = std::string(kind) + " /proc/self/fd/";
    require(result.message.compare(0, prefix.size(), prefix) == 0,
            "message does not start with the kind and the path");
    require(result.message.find('\n') == std::string::npos, "message of more than one line");
}
