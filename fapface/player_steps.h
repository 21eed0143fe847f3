#pragma once
// The steps a program that renders a FAP stream as a video with sound
// (fapplay, fapview) takes around its frames: the sound chosen on its
// command line, the gesture file's fit to the stream, a still picture, and
// the video finished and read back.
#include <cstdint>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "av_writer.h"
#include "cli/console.h"
#include "formats/gesture_file.h"
#include "media_summary.h"
#include "sound_track_choice.h"

// --audio FILE, --no-audio or the sentence video's own track (an empty
// `sentenceVideo`: there is none). A note on the sound's absence goes to the
// log as a line; a sound that does not decode fails the run there.
bool loadPlayerSound(const std::string& audio, bool noAudio, const std::string& sentenceVideo,
                     SoundTrack& sound, ProgramLog& log);

// True when the gesture file has one line per FAP frame with the frame
// positions 1, 2, ...: the lines of this stream's run, not another's.
bool gesturesFitStream(const std::vector<GestureRecord>& gestures, size_t frames);

// Writes `image` to `file` (the format by its extension). False with
// `error` naming `shownName` and the reason when it cannot.
bool saveStillPicture(const std::string& file, const std::string& shownName, const cv::Mat& image,
                      std::string& error);

// Finishes the writer (its file goes under its name), then reads the video
// back: it must hold `frames` frames, or it is removed. `bytes` is its size.
bool finishVideo(AvWriter& writer, const std::string& path, int frames, MediaSummary& written,
                 uintmax_t& bytes, std::string& error);
