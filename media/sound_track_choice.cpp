/*
 * Settles the sound in a fixed order, --no-audio first, then the named file, then the sentence
 * video, and words the outcome for the user. A filled `from` marks a loaded clip; an empty one
 * means silence, which still counts as success. The description reads that same field, so loading
 * has to come before describing.
 */
#include "sound_track_choice.h"

#include <cstdio>

#include "audio_reader.h"
#include "formats/sentence_layout.h"
#include "media_summary.h"

bool loadSoundTrack(const SoundTrackRequest& request, SoundTrack& track, std::string& error)
{
    // Cleared first, so a reused track cannot keep an earlier file's name or note.
    track = SoundTrack();
    if (request.noAudio)
        return true;
    if (!request.audioFile.empty()) {
        const AudioReadResult read = readAudioTrack(request.audioFile, track.clip);
        if (read.status != AudioReadStatus::Ok) {
            error = "cannot read the sound of " + request.audioFile + ": " + read.problem;
            return false;
        }
        track.from = request.audioFile;
        return true;
    }
    if (request.sentenceVideo.empty()) {
        track.note = "no sentence video and no --audio: no sound track";
        return true;
    }
    const AudioReadResult read =
        readAudioTrack(videoOpenName(request.sentenceVideo), track.clip);
    switch (read.status) {
    case AudioReadStatus::Ok:
        track.from = request.sentenceVideo;
        return true;
    case AudioReadStatus::NoAudio:
    case AudioReadStatus::CannotRead:
        // A sentence without sound (make-sentence writes video alone unless
        // asked) is ordinary: the video is simply silent.
        track.clip = AudioClip();
        track.note = "the video " + request.sentenceVideo + " has no sound track: none written";
        return true;
    case AudioReadStatus::CannotDecode:
        break;
    }
    error = "cannot read the sound of " + request.sentenceVideo + ": " + read.problem;
    return false;
}

std::string describeSoundTrack(const SoundTrack& track, const MediaSummary& written)
{
    if (track.from.empty())
        return "no sound";
    char text[120];
    // A written file without a sample rate shows 0.00 s instead of dividing by zero; 32000 samples
    // at 16000 Hz show 2.00 s.
    std::snprintf(text, sizeof text, " (%.2f s of %.2f s, %d Hz)",
                  written.sampleRate > 0 ? written.audioSamples / double(written.sampleRate) : 0.0,
                  track.clip.frames() / double(track.clip.sampleRate), written.sampleRate);
    return "sound from " + track.from + text;
}
