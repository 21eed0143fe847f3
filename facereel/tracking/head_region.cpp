#include "head_region.h"

#include "head_motion.h"
#include "image_allocation.h"

#include <cmath>
#include <opencv2/imgproc.hpp>
#include <vector>

bool findHeadRegion(const cv::Mat& skinMask, cv::Mat& contourImage, const cv::Rect& skinBox,
                    HeadEllipse& region, HeadRegionRule rule)
{
    CV_Assert(skinMask.type() == CV_8UC1);
    // With a frame of zeros around every skin pixel the finder traces the same
    // boundaries in the same scan order as over the whole mask; the offset
    // gives the points their frame coordinates.
    const cv::Rect box = (skinBox + cv::Point(-1, -1) + cv::Size(2, 2)) &
                         cv::Rect(0, 0, skinMask.cols, skinMask.rows);
    if (box.empty())
        return false;
    createImageIfMissing(contourImage, skinMask.size(), CV_8UC1);
    CV_Assert(contourImage.size() == skinMask.size() && contourImage.type() == CV_8UC1);
    cv::Mat contourBox = contourImage(box);
    cv::threshold(skinMask(box), contourBox, 125, 255, cv::THRESH_BINARY);
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(contourBox, contours, cv::RETR_LIST, cv::CHAIN_APPROX_NONE, box.tl());

    std::vector<cv::Point2f> points;
    bool found = false;
    double foundArea = 0;
    for (const std::vector<cv::Point>& contour : contours) {
        if (contour.size() < 6)
            continue;
        // The area decides before the fit: a contour too small for a head, or
        // no larger than the one kept, cannot be taken.
        const double area = std::fabs(cv::contourArea(contour));
        if (area <= 1000 || (found && area <= foundArea))
            continue;
        points.assign(contour.begin(), contour.end());
        const cv::RotatedRect fit = cv::fitEllipse(points);
        const cv::Point center(cvRound(fit.center.x), cvRound(fit.center.y));
        const cv::Size size(cvRound(fit.size.width * 0.5), cvRound(fit.size.height * 0.5));
        // fitEllipse and ellipse drawing share one angle convention here: the
        // angle is kept as fitted so that the drawn head lies over the region.
        const float angle = fit.angle;
        if (size.width > 10 && size.height > 10) {
            region.center = center;
            region.size = size;
            region.angle = angle;
            if (rule == HeadRegionRule::First)
                return true;
            found = true;
            foundArea = area;
        }
    }
    return found;
}

bool trackHeadRegion(const cv::Mat& skinMask, cv::Mat& contourImage, HeadEllipse& searchWindow,
                     HeadEllipse& head, const cv::Mat& prevGray, const cv::Mat& currGray,
                     cv::Mat& windowMask, MotionRecords& records, Console& console,
                     const cv::Mat* steadyRegion, HeadRegionRule rule)
{
    // The skin test marks pixels of the search window's box only.
    HeadEllipse region;
    if (!findHeadRegion(skinMask, contourImage, windowBox(searchWindow), region, rule))
        return false;
    head = region;
    searchWindow.center = region.center;
    estimateHeadMotion(searchWindow, head, prevGray, currGray, windowMask, records, console,
                       steadyRegion);
    return true;
}
