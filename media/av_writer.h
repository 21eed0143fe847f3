#pragma once
// Writes a video with an optional sound track through FFmpeg's libraries. The
// container follows the file name's extension:
//   .mp4  H.264 (libx264) + AAC
//   .mkv  FFV1 (lossless, BGR) + FLAC (lossless)
//   .avi  MJPG + 16-bit PCM, or FFV1 + PCM on request
//   .wav  sound only, 16-bit PCM: the whole clip
// Audio sample 0 plays with video frame 0, and the sound track lasts exactly
// as long as the frames written: a longer clip is cut, a shorter one is
// followed by silence. The file is written under a temporary name in the
// same directory and renamed to its name by finish(); a writer destroyed
// before that removes what it wrote. A symbolic link at the name is
// followed (the link stays, its target is replaced); a FIFO, device or
// directory there is refused.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "audio_clip.h"

enum class VideoCodecChoice {
    Default, // as the extension says
    Ffv1,    // lossless, in .avi or .mkv
};

struct AvWriterSettings {
    std::string path;
    int width = 0, height = 0; // 0 x 0 with a .wav name: sound only
    double frameRate = 25;
    const AudioClip* audio = nullptr; // null: no sound track; kept until finish()
    VideoCodecChoice codec = VideoCodecChoice::Default;
};

class AvWriter {
public:
    AvWriter();
    ~AvWriter();
    AvWriter(const AvWriter&) = delete;
    AvWriter& operator=(const AvWriter&) = delete;

    // False with `error` set (a line without the program name) when the
    // container or an encoder is unavailable or the file cannot be created.
    bool open(const AvWriterSettings& settings, std::string& error);
    // One frame: 8-bit BGR rows of `width` pixels, `stride` bytes apart.
    bool writeFrame(const uint8_t* bgr, size_t stride, std::string& error);
    // Sound up to the end of the last frame, the trailer, then the rename.
    bool finish(std::string& error);

    // "h264 + aac", "mjpeg + pcm_s16le", "ffv1" ...: what the file holds.
    std::string codecNames() const;

    struct State; // FFmpeg's contexts, in av_writer.cpp

private:
    std::unique_ptr<State> s_;
};

// Writes `clip` as a 16-bit PCM WAV file, whole, through the same writer.
bool writeWavFile(const std::string& path, const AudioClip& clip, std::string& error);
