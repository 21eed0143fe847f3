#include "corner_flow.h"

#include <cstring>
#include <opencv2/video/tracking.hpp>

namespace {

const cv::Size kWindow(13, 13);
const int kMaxLevel = 2;

cv::TermCriteria criteria()
{
    return cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 20, 0.3);
}

// True when the pyramid's level 0 holds exactly the pixels of image.
bool builtFrom(const std::vector<cv::Mat>& pyramid, const cv::Mat& image)
{
    if (pyramid.empty())
        return false;
    const cv::Mat& level0 = pyramid[0];
    if (level0.size() != image.size() || level0.type() != image.type())
        return false;
    const size_t rowBytes = image.cols * image.elemSize();
    for (int row = 0; row < image.rows; ++row)
        if (std::memcmp(level0.ptr(row), image.ptr(row), rowBytes) != 0)
            return false;
    return true;
}

} // namespace

void buildFlowPyramid(const cv::Mat& gray, std::vector<cv::Mat>& pyramid)
{
    cv::buildOpticalFlowPyramid(gray, pyramid, kWindow, kMaxLevel, false);
}

void trackCorners(const cv::Mat& prevGray, const cv::Mat& currGray,
                  const std::vector<cv::Point2f>& from, std::vector<cv::Point2f>& to,
                  FlowPyramids& pyramids)
{
    if (builtFrom(pyramids.next, prevGray))
        std::swap(pyramids.prev, pyramids.next);
    else
        buildFlowPyramid(prevGray, pyramids.prev);
    if (!pyramids.current.empty())
        pyramids.next = pyramids.current;
    else
        buildFlowPyramid(currGray, pyramids.next);
    std::vector<uchar> status;
    cv::calcOpticalFlowPyrLK(pyramids.prev, pyramids.next, from, to, status, cv::noArray(), kWindow,
                             kMaxLevel, criteria(), 0);
}
