#include "head_corners.h"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>

namespace {

void detect(const cv::Mat& gray, const cv::Mat& mask, std::vector<cv::Point2f>& corners)
{
    cv::goodFeaturesToTrack(gray, corners, 100, 0.001, 0.001, mask, 3, false, 0.04);
}

} // namespace

void findHeadCorners(const cv::Mat& gray, const cv::Mat& headMask, const HeadEllipse& head,
                     std::vector<cv::Point2f>& corners)
{
    // A corner's score reads the grey values 2 px around it (derivative and
    // block sum) and its local-maximum test the scores 1 px further; 8 px of
    // context around the mask's reach keep every masked score and test as in
    // the whole frame. Scores tie-break by raster order in both, and the
    // detector takes its quality reference over the mask alone. The reach is
    // the rotated ellipse's half extent on each axis, plus 2 px for the
    // drawn outline's rounding and its anti-aliased rim.
    const double angle = head.angle * CV_PI / 180.0;
    const double a = head.size.width, b = head.size.height;
    const double c = std::cos(angle), s = std::sin(angle);
    const int reachX = int(std::ceil(std::sqrt(a * a * c * c + b * b * s * s))) + 2 + 8;
    const int reachY = int(std::ceil(std::sqrt(a * a * s * s + b * b * c * c))) + 2 + 8;
    const cv::Rect box(head.center.x - reachX, head.center.y - reachY, 2 * reachX + 1,
                       2 * reachY + 1);
    const cv::Rect roi = box & cv::Rect(0, 0, gray.cols, gray.rows);
    corners.clear();
    if (roi.width < 3 || roi.height < 3)
        return;
    detect(gray(roi), headMask(roi), corners);
    for (cv::Point2f& p : corners) {
        p.x += float(roi.x);
        p.y += float(roi.y);
    }
}
