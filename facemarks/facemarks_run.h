#pragma once
// One facemarks run: the video in, the sentence's landmark files, calibration
// file, video link and per-frame report out.
#include <cstdio>
#include <string>

#include "face_follow.h"
#include "face_model.h"
#include "facemarks_options.h"
#include "tree_lock.h"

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

// What the sentences of one process share: the tree's lock and the loaded
// models, each taken on the first sentence that needs it and kept to the end.
struct FacemarksSession {
    TreeLock lock;
    std::string lockedPath; // the lock file held; empty: none
    // Each sentence has a tree of its own (--sentence-trees): a tree another
    // run holds fails its sentence only.
    bool treePerSentence = false;
    FaceModel model;
    bool modelLoaded = false;
    // A failure no later sentence can get past (the tree locked by another
    // run, a damaged model): the batch stops.
    bool stopped = false;
};

// One sentence: options.video into options.sentence. Returns the exit
// status: 0, or 1 after one error line on `err`. Progress and the summary
// line go to `err` too.
int runFacemarks(const FacemarksOptions& options, const FollowSettings& settings, FILE* err,
                 FacemarksCounts& counts, FacemarksSession& session);
int runFacemarks(const FacemarksOptions& options, const FollowSettings& settings, FILE* err,
                 FacemarksCounts& counts);
