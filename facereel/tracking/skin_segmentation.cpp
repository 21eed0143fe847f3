#include "skin_segmentation.h"

#include "image_allocation.h"

#include <algorithm>
#include <opencv2/imgproc.hpp>

void segmentSkin(const cv::Mat& workImage, const SkinModel& model, const HeadEllipse& searchWindow,
                 cv::Mat& chromaImage, cv::Mat& windowMask, cv::Mat& skinMask)
{
    CV_Assert(workImage.type() == CV_8UC3);
    CV_Assert(windowMask.type() == CV_8UC1 && windowMask.size() == workImage.size());
    CV_Assert(skinMask.type() == CV_8UC1 && skinMask.size() == workImage.size());

    const cv::Rect box = windowBox(searchWindow) & cv::Rect(0, 0, workImage.cols, workImage.rows);
    // Only the window's box is ever read: convert just that part. The frame
    // holds blue, green, red but is read as red first: channel 1 then carries
    // a blue difference and channel 2 a red difference, matching the model's
    // index order.
    createImageIfMissing(chromaImage, workImage.size(), CV_8UC3);
    CV_Assert(chromaImage.size() == workImage.size() && chromaImage.type() == CV_8UC3);
    if (!box.empty()) {
        cv::Mat chromaBox = chromaImage(box);
        cv::cvtColor(workImage(box), chromaBox, cv::COLOR_RGB2YCrCb);
    }
    skinMask.setTo(0);
    windowMask.setTo(0);
    cv::ellipse(windowMask, searchWindow.center, searchWindow.size, searchWindow.angle, 0, 360,
                cv::Scalar(255), cv::FILLED, cv::LINE_AA);

    // Chroma values are 8-bit: each channel's term of the score takes one of
    // 256 values, computed once per call exactly as the per-pixel expression.
    double term1[256], term2[256];
    for (int v = 0; v < 256; ++v) {
        const double d1 = v - model.mean[0];
        const double d2 = v - model.mean[1];
        term1[v] = d1 * d1 / model.covariance[0];
        term2[v] = d2 * d2 / model.covariance[3];
    }
    for (int row = box.y; row < box.y + box.height; ++row) {
        const uchar* window = windowMask.ptr<uchar>(row);
        const uchar* chroma = chromaImage.ptr<uchar>(row);
        uchar* skin = skinMask.ptr<uchar>(row);
        for (int col = box.x; col < box.x + box.width; ++col) {
            if (window[col] != 255)
                continue;
            const double s = -0.5 * (term1[chroma[3 * col + 1]] + term2[chroma[3 * col + 2]]);
            // NaN (zero variance, zero difference) and -inf both fail here.
            skin[col] = s > -2.5 ? 255 : 0;
        }
    }
}
