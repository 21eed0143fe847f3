#pragma once

#include <string>
#include <vector>

// The name field of one database frame as the caller gave it: a number, or
// a file name text.
struct RecordingName {
    bool isText = false;
    double value = 0.0;
    std::string text;
};

// The values the search compares for DatabaseFrame::name. When no name is a
// text, the numbers themselves. Otherwise every name gets the id (1, 2, ...)
// of its distinct text or number, so that 'a0082.wav' and 'a0083.wav' differ
// and equal names stay equal; a NaN number equals nothing, not even itself,
// so each NaN gets an id of its own. A text never equals a number.
std::vector<double> recordingNameValues(const std::vector<RecordingName>& names);
