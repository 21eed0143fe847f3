/*
 * Reference versions of the tracking steps, run over whole frames by OpenCV. They keep no state
 * between calls, so the results depend on the arguments alone.
 */
#include "tracking_oracles.h"

#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

#include "head_region.h"

void findHeadCornersWholeFrame(const cv::Mat& gray, const cv::Mat& headMask,
                               std::vector<cv::Point2f>& corners)
{
    cv::goodFeaturesToTrack(gray, corners, 100, 0.001, 0.001, headMask, 3, false, 0.04);
}

void trackCornersAfresh(const cv::Mat& prevGray, const cv::Mat& currGray,
                        const std::vector<cv::Point2f>& from, std::vector<cv::Point2f>& to)
{
    std::vector<uchar> status;
    const cv::TermCriteria criteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 20, 0.3);
    // The status flags are dropped, so a lost corner is not marked in the output.
    cv::calcOpticalFlowPyrLK(prevGray, currGray, from, to, status, cv::noArray(), cv::Size(13, 13),
                             2, criteria, 0);
}

bool findHeadRegion(const cv::Mat& skinMask, cv::Mat& contourImage, HeadEllipse& region)
{
    // The four-argument overload does the search; a rectangle covering the mask leaves nothing
    // out.
    return findHeadRegion(skinMask, contourImage, cv::Rect(0, 0, skinMask.cols, skinMask.rows),
                          region);
}
