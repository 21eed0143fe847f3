#pragma once
#include <string>

#include "file_result.h"

// Writes `text` to `path` through a temporary file in the same directory,
// checked on every write, flushed and closed, then renamed over `path`: an
// interrupted or failed write leaves no partial file under the final name.
// A symbolic link is followed (the link stays, its target is replaced); a
// FIFO, device or directory at `path` is refused, never replaced. A failure
// names the file and the reason.
FileResult writeFileWhole(const std::string& path, const std::string& text);

// As writeFileWhole, but what is not a regular file (a device such as
// /dev/null, a FIFO a process reads, a link to either) is written through
// instead of refused. It is opened without waiting: a FIFO that no process
// reads is refused at once rather than blocking the run.
FileResult writeFileOrThrough(const std::string& path, const std::string& text);

// Opens `path` for writing without waiting for a FIFO's reader, then makes
// the descriptor blocking again; -1 with errno set on failure (ENXIO: a FIFO
// without a reader).
int openWithoutWaiting(const std::string& path);

// The reason a write-through open failed, in words.
std::string openFailureReason(int error);
