/*
 * Makes repeatable synthetic pictures for the tests: a coloured face and a grey texture. The face
 * is painted from back to front, so the order of the calls decides what stays visible, and its
 * parts scale with the half axes. The seed drives the noise alone.
 */
#include "drawn_face.h"

#include <opencv2/imgproc.hpp>

cv::Mat drawFace(cv::Size frame, cv::Point c, cv::Size half, unsigned seed)
{
    cv::Mat img(frame, CV_8UC3, cv::Scalar(60, 70, 60));
    const int w = half.width, h = half.height;
    auto at = [&](double fx, double fy) { return cv::Point(c.x + int(fx * w), c.y + int(fy * h)); };
    auto sz = [&](double fx, double fy) {
        // Small faces would truncate thin parts to nothing: a brow at h = 19 is 0.95 high and
        // becomes 1, not 0.
        return cv::Size(std::max(1, int(fx * w)), std::max(1, int(fy * h)));
    };
    cv::ellipse(img, c, half, 0, 0, 360, cv::Scalar(120, 150, 205), cv::FILLED, cv::LINE_AA);
    cv::ellipse(img, at(0, -0.55), sz(1.02, 0.5), 0, 180, 360, cv::Scalar(30, 35, 40), cv::FILLED,
                cv::LINE_AA);
    for (int side : {-1, 1}) {
        cv::ellipse(img, at(side * 0.38, -0.3), sz(0.25, 0.05), 0, 0, 360, cv::Scalar(40, 45, 50),
                    cv::FILLED, cv::LINE_AA);
        cv::ellipse(img, at(side * 0.38, -0.12), sz(0.2, 0.09), 0, 0, 360,
                    cv::Scalar(240, 240, 240), cv::FILLED, cv::LINE_AA);
        cv::circle(img, at(side * 0.38, -0.12), std::max(2, int(0.07 * w)), cv::Scalar(30, 30, 30),
                   cv::FILLED, cv::LINE_AA);
    }
    cv::ellipse(img, at(0, 0.18), sz(0.12, 0.12), 0, 0, 360, cv::Scalar(100, 125, 180), cv::FILLED,
                cv::LINE_AA);
    cv::ellipse(img, at(0, 0.5), sz(0.3, 0.08), 0, 0, 360, cv::Scalar(60, 50, 170), cv::FILLED,
                cv::LINE_AA);
    // The blur comes before the noise, which would otherwise be smoothed away with the edges.
    cv::GaussianBlur(img, img, cv::Size(5, 5), 0);
    cv::Mat noise(frame, CV_8UC3);
    cv::RNG rng(seed);
    rng.fill(noise, cv::RNG::UNIFORM, 0, 6);
    img += noise;
    return img;
}

cv::Mat texture(cv::Size size, unsigned seed)
{
    cv::Mat noise(size, CV_8UC1);
    cv::RNG rng(seed);
    rng.fill(noise, cv::RNG::UNIFORM, 0, 256);
    cv::Mat smooth;
    cv::GaussianBlur(noise, smooth, cv::Size(0, 0), 2.0);
    // Blurring pulls the values towards the middle; stretching them back to 0 to 255 restores the
    // contrast.
    cv::normalize(smooth, smooth, 0, 255, cv::NORM_MINMAX);
    return smooth;
}
