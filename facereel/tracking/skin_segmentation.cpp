#include "skin_segmentation.h"

#include "image_allocation.h"

#include <algorithm>
#include <opencv2/imgproc.hpp>

void buildSkinTable(const SkinModel& model, SkinTable& table)
{
    // Each channel's term of the score takes one of 256 values.
    double term1[256], term2[256];
    for (int v = 0; v < 256; ++v) {
        const double d1 = v - model.mean[0];
        const double d2 = v - model.mean[1];
        term1[v] = d1 * d1 / model.covariance[0];
        term2[v] = d2 * d2 / model.covariance[3];
    }
    for (int c1 = 0; c1 < 256; ++c1)
        for (int c2 = 0; c2 < 256; ++c2) {
            const double s = -0.5 * (term1[c1] + term2[c2]);
            // NaN (zero variance, zero difference) and -inf both fail here.
            table.skin[c1 * 256 + c2] = s > -2.5 ? 255 : 0;
        }
}

void segmentSkin(const cv::Mat& workImage, const SkinModel& model, const HeadEllipse& searchWindow,
                 cv::Mat& chromaImage, cv::Mat& windowMask, cv::Mat& skinMask)
{
    SkinTable table;
    buildSkinTable(model, table);
    segmentSkin(workImage, table, searchWindow, chromaImage, windowMask, skinMask);
}

void segmentSkin(const cv::Mat& workImage, const SkinTable& table, const HeadEllipse& searchWindow,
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
    const uchar* decision = table.skin;
    for (int row = box.y; row < box.y + box.height; ++row) {
        const uchar* window = windowMask.ptr<uchar>(row);
        const uchar* chroma = chromaImage.ptr<uchar>(row);
        uchar* skin = skinMask.ptr<uchar>(row);
        for (int col = box.x; col < box.x + box.width; ++col)
            if (window[col] == 255)
                skin[col] = decision[chroma[3 * col + 1] * 256 + chroma[3 * col + 2]];
    }
}
