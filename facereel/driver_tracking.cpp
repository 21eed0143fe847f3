// Head tracking steps of the driver: skin model, head ellipses and the
// per-pass region and motion step of the tracking module.
#include <cstdio>

#include <opencv2/videoio.hpp>

#include "driver.h"
#include "tracking/head_region.h"
#include "tracking/skin_segmentation.h"

// Needs the first frame's colour picture in workImage; the model left in the state is what
// trackHead later segments skin with.
void buildFirstSkinModel(FacereelState& state)
{
    SkinModel& m = state.skinModel;
    buildSkinModel(state.workImage, m);
    std::printf("%f %f %f %f %f\n", m.mean[0], m.mean[1], m.covariance[0], m.covariance[1],
                m.covariance[3]);
}

// Has to run before the first trackHead, which reads both ellipses.
void initHeadTracking(FacereelState& state, const cv::Rect& face)
{
    initHeadEllipses(face, state.search_window, state.head);
}

// Skin is sought in workImage, the previous frame's colours, so the masks belong to prevGray and
// not to currGray.
void trackHead(FacereelState& state)
{
    // Segmentation comes first because its masks are input to the region step below.
    segmentSkin(state.workImage, state.skinModel, state.search_window, state.chromaImage,
                state.windowMask, state.skinMask);
    TrackingContext ctx {state.prevGray,
                         state.currGray,
                         state.windowMask,
                         state.gestureFile,
                         static_cast<int>(state.capture.get(cv::CAP_PROP_POS_FRAMES)),
                         state.motionModel,
                         state.headRotation,
                         state.trackball,
                         state.flowPyramids};
    trackHeadRegion(state.skinMask, state.contourImage, state.search_window, state.head, ctx);
}
