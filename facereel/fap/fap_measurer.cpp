/*
 * Keeps FAP values and landmarks between frames; start must come first, since each measure call
 * builds on what the last one left.
 */
#include "fap_measurer.h"

void FapMeasurer::start(const FapuSet& fapus, const LandmarkSet& firstFrame)
{
    fapus_ = fapus;
    // Building zeroes every value, so it has to precede initFapValues.
    buildFapTable(listOfFaps_, fapus_);
    previousLandmarks_ = firstFrame;
    initFapValues(previousLandmarks_, listOfFaps_, fapus_);
}

void FapMeasurer::measure(const MotionModel& motion, int width, int height,
                          const LandmarkSet& current)
{
    measureFaps(motion, width, height, previousLandmarks_, current, displacements_, listOfFaps_);
}
