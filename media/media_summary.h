#pragma once
// What a written audio/video file holds, read back through FFmpeg's demuxer
// and decoders: the check after writing, and what the tests compare.
#include <string>

struct MediaSummary {
    int width = 0, height = 0;
    double frameRate = 0;        // the video stream's average rate
    long videoFrames = 0;        // decoded video frames
    std::string videoCodec;      // FFmpeg's codec name ("h264", "mjpeg", ...)
    int sampleRate = 0;          // 0: no audio stream
    int channels = 0;
    long audioSamples = 0;       // decoded sample frames per channel
    std::string audioCodec;
    double audioStartSeconds = 0; // first audio sample's time less the first frame's
};

// False when the file does not open or a stream does not decode; `problem`
// then says why.
bool summariseMedia(const std::string& path, MediaSummary& summary, std::string& problem);

// The check after a video is written: it reads back whole and holds
// `frames` video frames. Otherwise the file (through a symbolic link, its
// target) is removed, and `error` says "cannot write the video PATH: why".
bool checkWrittenVideo(const std::string& path, long frames, MediaSummary& written,
                       std::string& error);
