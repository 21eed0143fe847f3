/*
 * Handles the work around a rendering loop. The sound is settled and the gesture lines are matched
 * to the stream before it, and the video is closed and checked after it. A failure returns false:
 * loadPlayerSound logs its own reason, while the picture and video steps leave theirs in error for
 * the caller.
 */
#include "player_steps.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <opencv2/imgcodecs.hpp>

bool loadPlayerSound(const std::string& audio, bool noAudio, const std::string& sentenceVideo,
                     SoundTrack& sound, ProgramLog& log)
{
    SoundTrackRequest request;
    request.audioFile = audio;
    request.noAudio = noAudio;
    request.sentenceVideo = sentenceVideo;
    std::string error;
    if (!loadSoundTrack(request, sound, error)) {
        log.fail(error);
        return false;
    }
    if (!sound.note.empty())
        log.line("%s", sound.note.c_str());
    return true;
}

bool gesturesFitStream(const std::vector<GestureRecord>& gestures, size_t frames)
{
    if (gestures.size() != frames)
        return false;
    // Positions count from 1 and indices from 0, so 1, 2, 3 fits three frames, while 1, 3, 4 fails
    // at k = 1.
    for (size_t k = 0; k < gestures.size(); ++k)
        if (gestures[k].framePosition != static_cast<int>(k) + 1)
            return false;
    return true;
}

bool saveStillPicture(const std::string& file, const std::string& shownName, const cv::Mat& image,
                      std::string& error)
{
    bool saved = false;
    // Cleared first, or a value left by an earlier call could be reported as the reason.
    errno = 0;
    try {
        saved = cv::imwrite(file, image);
    } catch (const cv::Exception&) {
    }
    if (saved)
        return true;
    // OpenCV gives no reason of its own; the system's, when there is one.
    const int reason = errno;
    error = "cannot write the picture " + shownName + ": " +
            (reason ? std::strerror(reason) : "the picture writer failed");
    return false;
}

bool finishVideo(AvWriter& writer, const std::string& path, int frames, MediaSummary& written,
                 uintmax_t& bytes, std::string& error)
{
    if (!writer.finish(error) || !checkWrittenVideo(path, frames, written, error))
        return false;
    std::error_code failure;
    // The size is information only: when it cannot be read, bytes is 0 and the video still counts
    // as finished.
    bytes = std::filesystem::file_size(path, failure);
    if (failure)
        bytes = 0;
    return true;
}
