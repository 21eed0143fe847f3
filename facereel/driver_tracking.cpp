// Head tracking steps of the driver. Until the tracking module is wired in,
// no head motion is measured: MotionModel and HeadRotation stay zero, the skin
// model stays zero and every frame gets the fallback gesture line.
#include <cstdio>

#include "driver.h"

void buildFirstSkinModel(FacereelState& state)
{
    (void)state;
    const double mean[2] = {0, 0};
    const double covariance[4] = {0, 0, 0, 0};
    std::printf("%f %f %f %f %f\n", mean[0], mean[1], covariance[0], covariance[1],
                covariance[3]);
}

void initHeadTracking(FacereelState& state, const cv::Rect& face)
{
    (void)state;
    (void)face;
}

void trackHead(FacereelState& state)
{
    writeZeroGestureLine(state);
}
