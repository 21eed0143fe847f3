#pragma once
// Reads the first audio stream of any file FFmpeg's demuxers open (a video
// with sound, WAV, FLAC, MP3, ...) into memory, at its own sample rate, as
// mono (one channel) or stereo (two channels; more are mixed down to two).
#include <string>

#include "audio_clip.h"

enum class AudioReadStatus {
    Ok,
    NoAudio,      // the file opened, but holds no audio stream
    CannotRead,   // missing, or not a file the demuxer recognises
    CannotDecode, // an audio stream that does not decode
};

struct AudioReadResult {
    AudioReadStatus status = AudioReadStatus::Ok;
    std::string problem; // why, when not Ok (no file name: the caller adds it)
};

// The clip starts at the file's first video frame when the file also holds a
// video stream (sound that starts later is preceded by silence, sound before
// it is dropped), so that sample 0 plays with frame 0; otherwise at the
// audio stream's start.
AudioReadResult readAudioTrack(const std::string& path, AudioClip& clip);
