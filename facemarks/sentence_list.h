#pragma once
// The list file of a facemarks batch: one sentence a line, its number, white
// space, and the video's path (everything after the first run of white space,
// so a path may hold spaces). Blank lines and lines that start with '#' are
// skipped.
#include <string>
#include <vector>

#include "facemarks_options.h"

// False with `error` naming the file and the line when the file cannot be
// read, a line is malformed, a sentence appears twice or none is listed.
bool parseSentenceList(const std::string& text, const std::string& name,
                       std::vector<SentenceVideo>& batch, std::string& error);
bool readSentenceList(const std::string& path, std::vector<SentenceVideo>& batch,
                      std::string& error);
