#pragma once
// One facemarks run: the video in, the sentence's landmark files, calibration
// file, video link and per-frame report out.
#include <cstdio>

#include "face_follow.h"
#include "facemarks_options.h"

struct FacemarksCounts {
    int frames = 0;
    int withFace = 0;      // detected or tracked
    int detected = 0;      // frames whose box the detector gave
    int redetected = 0;    // of those, after the first detection
    int checks = 0;        // detector runs on frames that had a face to follow
    int kept = 0;          // frames without a face
    int doubtful = 0;      // frames without a face or with a weak fit
    int failedFits = 0;    // followed boxes that held no face: searched at once
    int decodeErrors = 0;  // frames the decoder reported errors in
    double seconds = 0;    // the frame loop, model loading excluded
    double cpuSeconds = 0; // processor time of the same
};

// Returns the exit status: 0, or 1 after one error line on `err`. Progress
// and the summary line go to `err` too.
int runFacemarks(const FacemarksOptions& options, const FollowSettings& settings, FILE* err,
                 FacemarksCounts& counts);
