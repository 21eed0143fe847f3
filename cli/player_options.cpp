/*
 * Checks the sentence, sound and still-frame arguments, returning false with the error text at the
 * first one refused.
 */
#include "cli/player_options.h"

#include "cli/whole_number.h"

bool readSentenceArgument(const std::string& arg, int& sentence, std::string& error)
{
    // Accepted numbers are 0 or more, so a non-negative value means one was already read.
    if (sentence >= 0) {
        error = "a second sentence \"" + arg + "\" (one sentence a run)";
        return false;
    }
    if (!parseWholeNumber(arg, sentence, 0)) {
        sentence = -1;
        error = "sentence \"" + arg + "\" is not a whole number";
        return false;
    }
    return true;
}

bool finishSoundAndStill(const std::string& audio, bool noAudio, const std::string& stillFrameText,
                         int& stillFrame, std::string& error)
{
    if (noAudio && !audio.empty()) {
        error = "--audio and --no-audio exclude each other";
        return false;
    }
    // Empty text skips the parse and leaves stillFrame as the caller set it.
    if (!stillFrameText.empty() && !parseWholeNumber(stillFrameText, stillFrame, 0)) {
        error = "still frame \"" + stillFrameText + "\" is not a whole number";
        return false;
    }
    return true;
}
