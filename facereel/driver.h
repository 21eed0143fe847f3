#pragma once
#include <exception>
#include <opencv2/core.hpp>

#include "driver_state.h"

// Fixed file names of the program (relative paths on this platform: "d:" and
// "C:" are directories in the working directory).
extern const char* const videoPathFormat;
extern const char* const landmarkPathFormat;
extern const char* const fapPathFormat;
extern const char* const fapuPath;
extern const char* const gesturePath;
extern const char* const cascadePath;

// The sentence number from the first argument, read as atoi does: leading
// white space, an optional sign, the digits up to the first other character;
// no leading digits gives 0. No argument gives 160.
int parseSentenceNumber(int argc, char** argv);

// Formats a path into the state's 1024-character buffer and returns it.
const char* formatPath(FacereelState& state, const char* format, int sentence);
const char* formatPath(FacereelState& state, const char* format, int sentence, int frame);

// Runs the whole program; returns the exit status.
int runFacereel(int argc, char** argv);

// Reports an exception that ended the run on one line of standard error and
// returns the exit status: -1 for memory that could not be allocated (with
// the program's out-of-memory message), 1 otherwise.
int reportException(std::exception_ptr error);

// Head tracking steps of the driver; the tracking module slots in here.
// Builds the skin model from the upright first frame and prints its line.
void buildFirstSkinModel(FacereelState& state);
// Places the head and search ellipses on the first detected face.
void initHeadTracking(FacereelState& state, const cv::Rect& face);
// Pass steps 3 and 4: segment, track the head region, update MotionModel and
// HeadRotation, and write exactly one gesture line for the frame.
void trackHead(FacereelState& state);

// A gesture line of eight zeros and the capture's frame position.
void writeZeroGestureLine(FacereelState& state);
