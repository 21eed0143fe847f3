#include "corner_flow.h"

#include "scharr_derivatives.h"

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

// The previous images' pyramid with its derivatives, computed only where the
// flow reads them: on each level, the window around each corner (its
// top-left as the flow rounds it) and the column and row after it for the
// bilinear weights. A corner the flow drops on a level reads nothing there.
// The derivatives past the image edges are zeros, as the flow pads them.
void attachDerivatives(const std::vector<cv::Mat>& images, const std::vector<cv::Point2f>& corners,
                       std::vector<cv::Mat>& buffers, std::vector<cv::Mat>& withDerivatives)
{
    const int levels = int(images.size());
    buffers.resize(size_t(levels));
    withDerivatives.resize(2 * size_t(levels));
    const cv::Point2f halfWindow((kWindow.width - 1) * 0.5f, (kWindow.height - 1) * 0.5f);
    for (int level = 0; level < levels; ++level) {
        const cv::Mat& image = images[size_t(level)];
        cv::Mat& buffer = buffers[size_t(level)];
        const cv::Size bordered(image.cols + 2 * kWindow.width, image.rows + 2 * kWindow.height);
        if (buffer.size() != bordered || buffer.type() != CV_16SC2) {
            buffer.create(bordered, CV_16SC2);
            buffer.setTo(0);
        }
        cv::Mat derivatives =
            buffer(cv::Rect(kWindow.width, kWindow.height, image.cols, image.rows));
        const float scale = float(1. / (1 << level));
        cv::Rect read;
        for (const cv::Point2f& corner : corners) {
            const cv::Point2f topLeft = corner * scale - halfWindow;
            const int x = cvFloor(topLeft.x), y = cvFloor(topLeft.y);
            if (x < -kWindow.width || x >= image.cols || y < -kWindow.height || y >= image.rows)
                continue;
            const cv::Rect window(x, y, kWindow.width + 1, kWindow.height + 1);
            read = read.empty() ? window : (read | window);
        }
        scharrDerivatives(image, read, derivatives);
        withDerivatives[2 * size_t(level)] = image;
        withDerivatives[2 * size_t(level) + 1] = derivatives;
    }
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
    attachDerivatives(pyramids.prev, from, pyramids.derivativeBuffers, pyramids.prevForFlow);
    std::vector<uchar> status;
    cv::calcOpticalFlowPyrLK(pyramids.prevForFlow, pyramids.next, from, to, status, cv::noArray(),
                             kWindow, kMaxLevel, criteria(), 0);
}
