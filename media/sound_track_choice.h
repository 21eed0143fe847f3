#pragma once
// Which sound goes into a video made from a sentence: a file the user names,
// the sentence video's own sound track, or none.
#include <string>

#include "audio_clip.h"

struct SoundTrackRequest {
    std::string audioFile;     // --audio; empty: the sentence video's own track
    bool noAudio = false;      // --no-audio
    std::string sentenceVideo; // empty: there is no sentence video to take it from
};

struct SoundTrack {
    AudioClip clip;
    std::string from; // the file the sound came from; empty: no sound track
    std::string note; // why there is none, for the progress lines; may be empty
};

// Reads the chosen sound. A file named with --audio must decode; the
// sentence video may lack a sound track (or be missing: the video is then
// written silent, with a note), but a track that is there must decode. False
// with `error` ("cannot read the sound of FILE: why") otherwise.
bool loadSoundTrack(const SoundTrackRequest& request, SoundTrack& track, std::string& error);

struct MediaSummary;

// "sound from FILE (2.00 s of 1.50 s, 16000 Hz)": the sound written (read
// back in `written`) against the clip's own length; "no sound" without one.
std::string describeSoundTrack(const SoundTrack& track, const MediaSummary& written);
