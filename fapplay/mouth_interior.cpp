/*
 * Paints a dark cavity and two bands of teeth between the inner lips, as strongly as the lips have
 * parted beyond a given neutral gap. The drawing routine measures that opening, bounds the lip
 * loop with a box clipped to the frame, fills a coverage mask and a colour layer inside it, and
 * mixes the colour into the frame in place. The scratch buffers are as large as the frame, but
 * only the box is cleared and read, so their other pixels may be stale.
 */
#include "mouth_interior.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

namespace {

const cv::Vec3b kCavity(38, 28, 52);    // BGR: dark, reddish
const cv::Vec3b kTeeth(200, 212, 222);  // off-white

// Fixed-point polygon corners (4 fractional bits) for anti-aliased filling.
constexpr int kShift = 4;
cv::Point fixedPoint(cv::Point2f p, cv::Point2f origin)
{
    // Subtracting the origin makes the corner relative to the box, since the fills draw into views
    // that start there. An offset of 2.25 px becomes 36 sixteenths.
    return cv::Point(cvRound((p.x - origin.x) * (1 << kShift)),
                     cvRound((p.y - origin.y) * (1 << kShift)));
}

} // namespace

double innerLipGap(const cv::Point2f* face)
{
    // Image y grows downward, so parted lips give a positive gap and crossed ones a negative gap.
    return face[29].y - face[25].y;
}

void drawMouthInterior(const cv::Point2f* face, double neutralGap, MouthBuffers& buffers,
                       cv::Mat& frame)
{
    // A negative neutral gap counts as closed. With a neutral gap of 2 and a present gap of 3.5,
    // the opening is 1.5 and the strength 0.5.
    const double opening = innerLipGap(face) - std::max(0.0, neutralGap);
    const double strength = std::clamp(opening / 3.0, 0.0, 1.0);
    if (strength <= 0)
        return;
    cv::Point2f loop[8];
    for (int i = 0; i < 8; ++i)
        loop[i] = face[kInnerLipLoop[i]];
    float left = loop[0].x, right = left, top = loop[0].y, bottom = top;
    for (const cv::Point2f& p : loop) {
        left = std::min(left, p.x);
        right = std::max(right, p.x);
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
    }
    // The margin leaves room for anti-aliased edges, and the intersection keeps the views below
    // within the frame. A mouth wholly outside it gives an empty box.
    const cv::Rect box =
        cv::Rect(cvFloor(left) - 2, cvFloor(top) - 2, cvCeil(right - left) + 5,
                 cvCeil(bottom - top) + 5) &
        cv::Rect(0, 0, frame.cols, frame.rows);
    if (box.area() <= 0)
        return;
    if (buffers.mask.size() != frame.size()) {
        buffers.mask.create(frame.size(), CV_8U);
        buffers.colour.create(frame.size(), CV_8UC3);
    }
    cv::Mat mask = buffers.mask(box);
    cv::Mat colour = buffers.colour(box);
    const cv::Point2f origin(static_cast<float>(box.x), static_cast<float>(box.y));

    mask.setTo(0);
    cv::Point opening8[8];
    for (int i = 0; i < 8; ++i)
        opening8[i] = fixedPoint(loop[i], origin);
    const cv::Point* polygons[1] = {opening8};
    const int counts[1] = {8};
    cv::fillPoly(mask, polygons, counts, 1, cv::Scalar(255), cv::LINE_AA, kShift);

    // Teeth: the upper lip's inner edge moved down by a third of the gap
    // (at most an eighth of the mouth's width), the lower one moved up by
    // half that.
    colour.setTo(cv::Scalar(kCavity[0], kCavity[1], kCavity[2]));
    const double gap = innerLipGap(face);
    const double width = std::hypot(face[27].x - face[23].x, face[27].y - face[23].y);
    // A gap of 6 and a width of 32 give min(2, 4) = 2 px above and 1 px below.
    const float upperDepth = static_cast<float>(std::min(gap / 3, width / 8));
    const float lowerDepth = upperDepth / 2;
    cv::Point upper[10], lower[10];
    for (int i = 0; i < 5; ++i) {
        upper[i] = fixedPoint(face[23 + i], origin);
        // The shifted edge is stored backwards so that the ten corners form one closed outline.
        // The mouth corners stay put, which tapers the band to nothing there.
        upper[9 - i] = fixedPoint(face[23 + i] + cv::Point2f(0, i == 0 || i == 4 ? 0 : upperDepth),
                                  origin);
    }
    const int lowerLip[5] = {27, 28, 29, 30, 23};
    for (int i = 0; i < 5; ++i) {
        const cv::Point2f p = face[lowerLip[i]];
        lower[i] = fixedPoint(p, origin);
        lower[9 - i] =
            fixedPoint(p - cv::Point2f(0, i == 0 || i == 4 ? 0 : lowerDepth), origin);
    }
    const cv::Point* teeth[2] = {upper, lower};
    const int teethCounts[2] = {10, 10};
    cv::fillPoly(colour, teeth, teethCounts, 2, cv::Scalar(kTeeth[0], kTeeth[1], kTeeth[2]),
                 cv::LINE_AA, kShift);

    // Blend: the mask's coverage times the opening's strength.
    for (int y = 0; y < box.height; ++y) {
        const uint8_t* m = mask.ptr<uint8_t>(y);
        const cv::Vec3b* c = colour.ptr<cv::Vec3b>(y);
        cv::Vec3b* out = frame.ptr<cv::Vec3b>(box.y + y) + box.x;
        for (int x = 0; x < box.width; ++x) {
            // Teeth colour outside the lip loop never reaches the frame, because the mask is zero
            // there.
            if (!m[x])
                continue;
            const double a = strength * m[x] / 255.0;
            for (int k = 0; k < 3; ++k)
                out[x][k] = static_cast<uint8_t>(std::lround(out[x][k] * (1 - a) + c[x][k] * a));
        }
    }
}
