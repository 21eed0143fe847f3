#include "head_motion.h"

#include "corner_flow.h"
#include "gesture_line.h"
#include "head_corners.h"
#include "motion_fit.h"

#include <cstdio>
#include <opencv2/imgproc.hpp>
#include <vector>

void estimateHeadMotion(HeadEllipse& searchWindow, const HeadEllipse& head, TrackingContext& ctx)
{
    const cv::Mat& prev = ctx.prevGray;
    CV_Assert(prev.type() == CV_8UC1 && ctx.currGray.type() == CV_8UC1);
    CV_Assert(ctx.currGray.size() == prev.size() && ctx.windowMask.size() == prev.size());

    std::printf("head center: %d %d head size: %d %d head angle: %f\n", head.center.x,
                head.center.y, head.size.width, head.size.height, double(head.angle));

    // Corners are looked for on the head itself, the anti-aliased rim included.
    ctx.windowMask.setTo(0);
    cv::ellipse(ctx.windowMask, head.center, head.size, head.angle, 0, 360, cv::Scalar(255),
                cv::FILLED, cv::LINE_AA);

    std::vector<cv::Point2f> featuresA, featuresB;
    findHeadCorners(prev, ctx.windowMask, head, featuresA);
    const int n = int(featuresA.size());
    if (n > 0)
        trackCorners(prev, ctx.currGray, featuresA, featuresB, ctx.pyramids);
    // Lost corners are kept: only the step length decides (see fitMotionModel).
    MotionModel motion;
    fitMotionModel(featuresA.data(), featuresB.data(), n, prev.cols, prev.rows, motion);

    const cv::Point newCenter = predictCenter(motion, searchWindow.center, prev.cols, prev.rows);
    trackballStep(newCenter.x, newCenter.y, ctx.rotation, ctx.trackball);
    std::printf("eular angles: %f %f %f\n", ctx.rotation.angle[0], ctx.rotation.angle[1],
                ctx.rotation.angle[2]);
    searchWindow.center = newCenter;
    ctx.motion = motion;
    writeGestureLine(ctx.gestureFile, ctx.motion, ctx.framePosition);
}
