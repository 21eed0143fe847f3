/*
 * Estimates planar motion from matched corner pairs and applies the result to a point. The fit
 * turns each pair into two linear equations in the eight model values and solves them together,
 * and the prediction evaluates the same polynomial. Both measure from the same truncated half
 * width and height, so a model has to be applied with the frame size it was fitted for.
 */
#include "motion_fit.h"

#include <algorithm>
#include <cmath>

void fitMotionModel(const cv::Point2f* from, const cv::Point2f* to, int n, int width, int height,
                    MotionModel& motion)
{
    CV_Assert(n >= 0);
    if (n == 0) {
        // No corner, no measured motion.
        for (float& a : motion.a)
            a = 0;
        return;
    }
    const int halfWidth = width / 2, halfHeight = height / 2;
    // The SVD solve of this OpenCV refuses fewer rows than unknowns; rows of
    // zeros (0 = 0) leave the minimum-norm least-squares solution unchanged.
    const int rows = std::max(2 * n, 8);
    // The zeros matter where corners are few: with n = 1 the loop fills rows 0 and 1, and the
    // other six must already read 0 = 0.
    cv::Mat A = cv::Mat::zeros(rows, 8, CV_32F), b = cv::Mat::zeros(rows, 1, CV_32F), s;
    for (int i = 0; i < n; ++i) {
        const float x = from[i].x - halfWidth;
        const float y = from[i].y - halfHeight;
        float* r0 = A.ptr<float>(2 * i);
        float* r1 = A.ptr<float>(2 * i + 1);
        const float row0[8] = {1, x, y, 0, 0, 0, -(x * x), -(x * y)};
        const float row1[8] = {0, 0, 0, 1, x, y, -(x * y), -(y * y)};
        for (int c = 0; c < 8; ++c) {
            r0[c] = row0[c];
            r1[c] = row1[c];
        }
        const float dx = to[i].x - from[i].x;
        const float dy = to[i].y - from[i].y;
        const bool moved = std::sqrt(dx * dx + dy * dy) < kMaxCornerStep; // NaN fails too
        b.at<float>(2 * i) = moved ? dx : 0.0f;
        b.at<float>(2 * i + 1) = moved ? dy : 0.0f;
    }
    cv::solve(A, b, s, cv::DECOMP_SVD);
    for (int c = 0; c < 8; ++c)
        motion.a[c] = s.at<float>(c);
}

cv::Point predictCenter(const MotionModel& motion, cv::Point center, int width, int height)
{
    const double X = float(center.x - width / 2);
    const double Y = float(center.y - height / 2);
    const double a0 = motion.a[0], a1 = motion.a[1], a2 = motion.a[2], a3 = motion.a[3];
    const double a4 = motion.a[4], a5 = motion.a[5], a6 = motion.a[6], a7 = motion.a[7];
    // With a0 = 2.5, the other values 0, width 320 and center.x = 100, X is -60 and nx is 102.5,
    // which rounds to 102.
    const double nx = X + a0 + a1 * X + a2 * Y - a6 * (X * X) - a7 * X * Y + width / 2;
    const double ny = Y + a3 + a4 * X + a5 * Y - a7 * (Y * Y) - a6 * X * Y + height / 2;
    return cv::Point(cvRound(nx), cvRound(ny));
}
