#pragma once
// One run of facereel over one sentence: setup on the first frame, then one
// pass per further frame, through the stage objects that own the run's state.
#include <exception>

#include "command_line.h"
#include "cli/console.h"
#include "sentence_start.h"

// Silences OpenCV's and FFmpeg's own diagnostics (a level set in the
// environment is kept) and keeps the BLAS behind OpenCV to one thread: a run
// has one flow of control, and its output is only the program's own lines.
void quietenLibraries();

// Wall-clock seconds of each part of one run, filled when runFacereel is given
// one (the bench reads them; the program itself passes none).
struct RunTimes {
    enum SetupPart {
        kSetupTotal,   // up to frame 0 of the FAP file
        kCalibration,  // gesture file opened, calibration read
        kOpenAndLoad,  // video open and cascade load side by side, FAP header
        kFirstFrame,   // waiting for the first frame
        kFaceScan,     // the two first-frame searches
        kTrackerStart, // skin model, ellipses
        kFrameZero,    // landmarks 0, FAP start values, frame 0 written
        kSetupParts
    };
    enum LoopPart {
        kLoopTotal,
        kFrames,     // frames of the loop
        kDecodeWait, // the frame with its grey image and pyramid, made ahead
        kTracking,
        kLandmarks,
        kMeasure,
        kSmooth,
        kWrite,
        kLoopParts
    };
    double setup[kSetupParts] = {};
    double loop[kLoopParts] = {};
};

// Runs the sentence; returns the exit status. Library code reports through
// statuses; only this level decides how the run ends.
int runFacereel(const FacereelOptions& options, Console& console, RunTimes* times = nullptr);

// The same after startSentence has returned true: the video, the face
// searches and the frame loop; closes the outputs and returns the exit status.
int runStartedSentence(const FacereelOptions& options, SentenceStart& start, Console& console,
                       RunTimes* times = nullptr);

// Reports an exception that ended the run on one line of standard error and
// returns the exit status: -1 for memory that could not be allocated (with
// the program's out-of-memory message), 1 otherwise.
int reportException(std::exception_ptr error, Console& console);
