#include "head_tracker.h"

#include "head_region.h"
#include "skin_segmentation.h"

void HeadTracker::start(const cv::Mat& firstFrame, const std::vector<cv::Rect>& skinFaces,
                        const cv::Rect& headFace, Console& console)
{
    buildSkinModel(firstFrame, skinFaces, skinModel_, console);
    buildSkinTable(skinModel_, skinTable_);
    const SkinModel& m = skinModel_;
    console.print("%f %f %f %f %f\n", m.mean[0], m.mean[1], m.covariance[0], m.covariance[1],
                  m.covariance[3]);

    chromaImage_ = firstFrame.clone();
    skinMask_ = cv::Mat::zeros(firstFrame.size(), CV_8UC1);
    windowMask_ = cv::Mat::zeros(firstFrame.size(), CV_8UC1);
    contourImage_ = cv::Mat::zeros(firstFrame.size(), CV_8UC1);

    initHeadEllipses(headFace, searchWindow_, head_);
}

bool HeadTracker::step(const cv::Mat& prevFrame, const cv::Mat& prevGray, const cv::Mat& currGray,
                       Console& console)
{
    segmentSkin(prevFrame, skinTable_, searchWindow_, chromaImage_, windowMask_, skinMask_);
    return trackHeadRegion(skinMask_, contourImage_, searchWindow_, head_, prevGray, currGray,
                           windowMask_, records_, console);
}
