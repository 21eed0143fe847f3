#pragma once
#include <string>

#include "file_result.h"

// Writes `text` to `path` through a temporary file in the same directory,
// checked on every write, flushed and closed, then renamed over `path`: an
// interrupted or failed write leaves no partial file under the final name.
// A failure names the file and the reason.
FileResult writeFileWhole(const std::string& path, const std::string& text);
