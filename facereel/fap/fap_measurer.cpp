#include "fap_measurer.h"

void FapMeasurer::start(const FapuSet& fapus, const LandmarkSet& firstFrame)
{
    fapus_ = fapus;
    buildFapTable(listOfFaps_, fapus_);
    featuresInPrevFrame_ = firstFrame;
    initFapValues(featuresInPrevFrame_, listOfFaps_, fapus_);
}

void FapMeasurer::measure(const MotionModel& motion, int width, int height,
                          const LandmarkSet& current)
{
    measureFaps(motion, width, height, featuresInPrevFrame_, current, features_, listOfFaps_);
}
