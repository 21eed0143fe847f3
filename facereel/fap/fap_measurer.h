#pragma once
// The FAP measurer of one run: the speaker's face units, the FAP table whose
// values carry the measured FAPs from frame to frame, and the landmark
// buffers of the previous frame, the current frame and the displacements.
#include "fap_table.h"
#include "landmarks.h"

class FapMeasurer {
public:
    // Fills the table from the face units and starts the FAP values from the
    // frame-0 landmarks.
    void start(const FapuSet& fapus, const LandmarkSet& firstFrame);
    // One frame: removes the head motion, accumulates each FAP's landmark
    // displacement, and keeps `current` as the previous frame.
    void measure(const MotionModel& motion, int width, int height, const LandmarkSet& current);

    const FapChannel* channels() const { return listOfFaps_; }
    const LandmarkSet& previousFrame() const { return previousLandmarks_; }

private:
    FapuSet fapus_;
    FapChannel listOfFaps_[kFapCount] = {};
    LandmarkSet previousLandmarks_;
    LandmarkSet displacements_; // of the latest frame
};
