/*
 * Keeps one run's head tracking state between frames. start() builds the skin decisions and places
 * both ellipses, so it comes before the first step(). Each step marks skin inside the search
 * window, then the region step fits the head to that mask and, on success, moves the window the
 * next step will search.
 */
#include "head_tracker.h"

#include "head_region.h"
#include "skin_segmentation.h"

namespace {

void createZeros(cv::Mat& image, cv::Size size, int type)
{
    // An image that already fits is left alone, old pixels included.
    if (image.size() != size || image.type() != type)
        image = cv::Mat::zeros(size, type);
}

} // namespace

void HeadTracker::prepare(cv::Size frameSize)
{
    // Touching the pages now keeps their first-use cost out of start().
    createZeros(chromaImage_, frameSize, CV_8UC3);
    createZeros(skinMask_, frameSize, CV_8UC1);
    createZeros(windowMask_, frameSize, CV_8UC1);
    createZeros(contourImage_, frameSize, CV_8UC1);
}

void HeadTracker::start(const cv::Mat& firstFrame, const std::vector<cv::Rect>& skinFaces,
                        const cv::Rect& headFace, Console& console,
                        const std::vector<cv::Mat>* firstLevels)
{
    buildSkinModel(firstFrame, skinFaces, skinModel_, console);
    buildSkinTable(skinModel_, skinTable_);
    const SkinModel& m = skinModel_;
    console.print("%f %f %f %f %f\n", m.mean[0], m.mean[1], m.covariance[0], m.covariance[1],
                  m.covariance[3]);

    prepare(firstFrame.size());
    // Clears what an earlier run may have left, since prepare() keeps images of the right size.
    skinMask_.setTo(0);
    windowMask_.setTo(0);
    contourImage_.setTo(0);

    initHeadEllipses(headFace, searchWindow_, head_);
    // The first pass finds it as the pyramid of its previous image.
    if (firstLevels)
        records_.pyramids.next = *firstLevels;
}

bool HeadTracker::step(const cv::Mat& prevFrame, const cv::Mat& prevGray, const cv::Mat& currGray,
                       Console& console, const std::vector<cv::Mat>* currLevels,
                       const cv::Mat* steadyRegion)
{
    // Copies only the Mat headers; the levels share their pixels with the caller's until the clear
    // below.
    if (currLevels)
        records_.pyramids.current = *currLevels;
    // Must come before the region step, which reads this mask within the same window's box and
    // then moves the window.
    segmentSkin(prevFrame, skinTable_, searchWindow_, chromaImage_, windowMask_, skinMask_);
    const bool measured =
        trackHeadRegion(skinMask_, contourImage_, searchWindow_, head_, prevGray, currGray,
                        windowMask_, records_, console, steadyRegion, regionRule_);
    // Held no longer than the step: the frame source reuses released levels.
    records_.pyramids.current.clear();
    return measured;
}
