/*
 * Derives the mean and covariance of the two chroma channels from face rectangles. The frame's
 * part around the faces is converted once and split into planes, and each face is then measured
 * from those planes into the same model, so a later face replaces an earlier one. Rectangles stay
 * in frame coordinates throughout, and the box's corner is subtracted when a plane is read.
 */
#include "skin_model.h"

#include <cstdio>
#include <opencv2/imgproc.hpp>
#include <vector>

void measureFaceSkin(const cv::Mat& crPlane, const cv::Mat& cbPlane, const cv::Rect& face,
                     int faceIndex, SkinModel& model, Console& console, cv::Point origin)
{
    const cv::Point pt1(face.x, face.y);
    const cv::Point pt2(face.x + face.width, face.y + face.height);
    // A face 51 wide gives 8.5 and so a margin of 8, which leaves 35 columns; one 57 wide gives
    // 9.5, a margin of 10, and leaves 37.
    const int margin = cvRound(face.width / 6.0); // halves go to the even neighbour
    const cv::Point pt3(pt1.x + margin, pt1.y);
    const cv::Point pt4(pt2.x - margin, pt2.y);
    const double n = double(pt4.x - pt3.x) * double(pt4.y - pt3.y);

    console.print("in face %d: pt1.x= %d pt1.y= %d pt2.x= %d pt2.y= %d\n", faceIndex, pt1.x, pt1.y,
                  pt2.x, pt2.y);

    // Planes indexed from their own top-left pixel.
    const int x0 = origin.x;
    double sumCb = 0, sumCr = 0;
    for (int row = pt3.y; row < pt4.y; ++row) {
        // Each plane through its own row pointer: rows may be padded.
        const uchar* cb = cbPlane.ptr<uchar>(row - origin.y);
        const uchar* cr = crPlane.ptr<uchar>(row - origin.y);
        for (int col = pt3.x; col < pt4.x; ++col) {
            sumCb += cb[col - x0];
            sumCr += cr[col - x0];
        }
    }
    const double meanCb = sumCb / n;
    const double meanCr = sumCr / n;
    console.print("means: %f %f\n", meanCb, meanCr);

    // The deviations need the finished means, hence a second pass over the same strip.
    double sbb = 0, srr = 0, sbr = 0;
    for (int row = pt3.y; row < pt4.y; ++row) {
        const uchar* cb = cbPlane.ptr<uchar>(row - origin.y);
        const uchar* cr = crPlane.ptr<uchar>(row - origin.y);
        for (int col = pt3.x; col < pt4.x; ++col) {
            const double db = cb[col - x0] - meanCb;
            const double dr = cr[col - x0] - meanCr;
            sbb += db * db;
            srr += dr * dr;
            sbr += db * dr;
        }
    }
    const double varCb = sbb / (n - 1);
    const double varCr = srr / (n - 1);
    const double covBR = sbr / (n - 1);
    console.print("cov: %f %f %f\n", varCb, covBR, varCr);

    model.mean[0] = meanCb;
    model.mean[1] = meanCr;
    model.covariance[0] = varCb;
    model.covariance[1] = covBR;
    model.covariance[2] = covBR;
    model.covariance[3] = varCr;
}

void buildSkinModel(const cv::Mat& frame, const std::vector<cv::Rect>& faces, SkinModel& model,
                    Console& console)
{
    if (faces.empty())
        return;
    // The conversion is per pixel: converting the faces' box alone gives
    // the same values there as converting the whole frame.
    const cv::Rect inFrame(0, 0, frame.cols, frame.rows);
    cv::Rect box = faces[0];
    for (const cv::Rect& face : faces) {
        // Faces inside the frame have a union inside it too, so the box can be cut from the frame
        // without clipping, which would shift the origin passed on below.
        CV_Assert((face & inFrame) == face);
        box |= face;
    }
    cv::Mat chroma;
    cv::cvtColor(frame(box), chroma, cv::COLOR_BGR2YCrCb);
    std::vector<cv::Mat> planes;
    cv::split(chroma, planes); // Y, Cr, Cb
    for (size_t i = 0; i < faces.size(); ++i)
        measureFaceSkin(planes[1], planes[2], faces[i], int(i), model, console, box.tl());
}
