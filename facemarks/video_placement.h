#pragma once
// Putting the sentence video at the tree's video path.
#include <string>

// Hard-links `source` to `destination` when both lie on one file system,
// copies it otherwise; either way through a temporary name and a rename, so
// the tree never holds half a video. Nothing is done when `destination`
// already is `source`. `how` says which ("linked", "copied", "in place").
// False with a message naming the file on failure.
bool placeVideo(const std::string& source, const std::string& destination, std::string& how,
                std::string& error);

// True when the file opens as a video and gives a first frame: the reader
// probes the content, so a non-AVI container under an .avi name opens too.
bool videoOpens(const std::string& path);
