#include "scharr_derivatives.h"

#include <cstdint>

namespace {

// The mirror of a row or column index one step past the edge of n.
inline int before(int i, int n)
{
    return i > 0 ? i - 1 : (n > 1 ? 1 : 0);
}

inline int after(int i, int n)
{
    return i < n - 1 ? i + 1 : (n > 1 ? n - 2 : 0);
}

} // namespace

void scharrDerivatives(const cv::Mat& gray, const cv::Rect& region, cv::Mat& derivatives)
{
    CV_Assert(gray.type() == CV_8UC1);
    CV_Assert(derivatives.type() == CV_16SC2 && derivatives.size() == gray.size());
    const int rows = gray.rows, cols = gray.cols;
    const cv::Rect r = region & cv::Rect(0, 0, cols, rows);
    for (int y = r.y; y < r.y + r.height; ++y) {
        const uchar* row0 = gray.ptr<uchar>(before(y, rows));
        const uchar* row1 = gray.ptr<uchar>(y);
        const uchar* row2 = gray.ptr<uchar>(after(y, rows));
        // The vertical pass at a column: smoothing and difference, each
        // stored as a 16-bit value (they fit) before the horizontal pass.
        auto smooth = [&](int x) { return std::int16_t((row0[x] + row2[x]) * 3 + row1[x] * 10); };
        auto diff = [&](int x) { return std::int16_t(row2[x] - row0[x]); };
        std::int16_t* out = derivatives.ptr<std::int16_t>(y);
        for (int x = r.x; x < r.x + r.width; ++x) {
            const int xm = before(x, cols), xp = after(x, cols);
            out[2 * x] = std::int16_t(smooth(xp) - smooth(xm));
            out[2 * x + 1] = std::int16_t((diff(xp) + diff(xm)) * 3 + diff(x) * 10);
        }
    }
}
