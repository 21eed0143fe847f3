/*
 * Measures the head's motion between two grey frames. Corners found under the drawn head ellipse
 * in the previous frame are tracked into the current one, and a motion model is fitted to the
 * pairs. The model predicts the search window's new centre, which also drives the trackball step
 * that works on the rotation record. The head ellipse is only read.
 */
#include "head_motion.h"

#include "corner_flow.h"
#include "head_corners.h"
#include "motion_fit.h"

#include <cstdio>
#include <opencv2/imgproc.hpp>
#include <vector>

void estimateHeadMotion(HeadEllipse& searchWindow, const HeadEllipse& head, const cv::Mat& prevGray,
                        const cv::Mat& currGray, cv::Mat& windowMask, MotionRecords& records,
                        Console& console, const cv::Mat* steadyRegion)
{
    const cv::Mat& prev = prevGray;
    CV_Assert(prev.type() == CV_8UC1 && currGray.type() == CV_8UC1);
    CV_Assert(currGray.size() == prev.size() && windowMask.size() == prev.size());

    console.print("head center: %d %d head size: %d %d head angle: %f\n", head.center.x,
                  head.center.y, head.size.width, head.size.height, double(head.angle));

    // Corners are looked for on the head itself, the anti-aliased rim included.
    windowMask.setTo(0);
    cv::ellipse(windowMask, head.center, head.size, head.angle, 0, 360, cv::Scalar(255), cv::FILLED,
                cv::LINE_AA);

    std::vector<cv::Point2f> cornersInPrev, cornersInCurr;
    if (steadyRegion) {
        // Only the head's steady parts measure its motion; with too few
        // corners there the whole head does, as without a steady region.
        CV_Assert(steadyRegion->type() == CV_8UC1 && steadyRegion->size() == prev.size());
        // The intersection goes into its own image, so windowMask still holds the whole head for
        // the fallback below.
        cv::bitwise_and(windowMask, *steadyRegion, records.steadyHead);
        findHeadCorners(prev, records.steadyHead, head, cornersInPrev);
        if (int(cornersInPrev.size()) < kMinSteadyCorners) {
            console.print("steady motion: %d corners in the steady region, the whole head used\n",
                          int(cornersInPrev.size()));
            // The search clears the list first, so these corners replace the steady ones: 7 steady
            // corners are dropped, while 8 are used alone.
            findHeadCorners(prev, windowMask, head, cornersInPrev);
        }
    } else {
        findHeadCorners(prev, windowMask, head, cornersInPrev);
    }
    const int n = int(cornersInPrev.size());
    // Without corners the tracking is skipped and both lists stay empty; the fit and the steps
    // after it still run, with n = 0.
    if (n > 0)
        trackCorners(prev, currGray, cornersInPrev, cornersInCurr, records.pyramids);
    // Lost corners are kept: only the step length decides (see fitMotionModel).
    MotionModel motion;
    fitMotionModel(cornersInPrev.data(), cornersInCurr.data(), n, prev.cols, prev.rows, motion);

    // The prediction starts from the search window's centre, which trackHeadRegion has just set to
    // the fitted head's.
    const cv::Point newCenter = predictCenter(motion, searchWindow.center, prev.cols, prev.rows);
    trackballStep(newCenter.x, newCenter.y, records.rotation, records.trackball, console);
    console.print("eular angles: %f %f %f\n", records.rotation.angle[0], records.rotation.angle[1],
                  records.rotation.angle[2]);
    searchWindow.center = newCenter;
    records.motion = motion;
}
