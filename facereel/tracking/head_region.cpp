#include "head_region.h"

#include "gesture_line.h"
#include "head_motion.h"

#include <cmath>
#include <opencv2/imgproc.hpp>
#include <vector>

bool findHeadRegion(const cv::Mat& skinMask, cv::Mat& contourImage, HeadEllipse& region)
{
    cv::threshold(skinMask, contourImage, 125, 255, cv::THRESH_BINARY);
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(contourImage, contours, cv::RETR_LIST, cv::CHAIN_APPROX_NONE);

    std::vector<cv::Point2f> points;
    for (const std::vector<cv::Point>& contour : contours) {
        if (contour.size() < 6) continue;
        points.assign(contour.begin(), contour.end());
        const cv::RotatedRect fit = cv::fitEllipse(points);
        const cv::Point center(cvRound(fit.center.x), cvRound(fit.center.y));
        const cv::Size size(cvRound(fit.size.width * 0.5), cvRound(fit.size.height * 0.5));
        // fitEllipse and ellipse drawing share one angle convention here: the
        // angle is kept as fitted so that the drawn head lies over the region.
        const float angle = fit.angle;
        if (size.width > 10 && size.height > 10 && std::fabs(cv::contourArea(contour)) > 1000) {
            region.center = center;
            region.size = size;
            region.angle = angle;
            return true;
        }
    }
    return false;
}

void trackHeadRegion(const cv::Mat& skinMask, cv::Mat& contourImage, HeadEllipse& searchWindow,
                     HeadEllipse& head, TrackingContext& ctx)
{
    HeadEllipse region;
    if (!findHeadRegion(skinMask, contourImage, region)) {
        writeZeroGestureLine(ctx.gestureFile, ctx.framePosition);
        return;
    }
    head = region;
    searchWindow.center = region.center;
    estimateHeadMotion(searchWindow, head, ctx);
}
