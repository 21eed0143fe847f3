#pragma once
// The command-line pieces of the programs that render a sentence's FAP
// stream as a video (fapplay, fapview): the sentence number, the sound
// choice and the still picture, read alike by both.
#include <string>

// Reads `arg` (an argument that does not start with "--") as the sentence
// number; `sentence` is -1 while none has been given. False with `error`
// set for a second sentence or one that is not a whole number.
bool readSentenceArgument(const std::string& arg, int& sentence, std::string& error);

// The checks after every argument is read: --audio and --no-audio exclude
// each other, and --still-frame (text; empty: not given, the last frame
// then, -1) must be a whole number.
bool finishSoundAndStill(const std::string& audio, bool noAudio, const std::string& stillFrameText,
                         int& stillFrame, std::string& error);
