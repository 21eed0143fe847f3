// The fit check's shrink of the area about the face box: cv::resize with
// INTER_AREA against shrinkByArea, on parts of the photograph of the sizes a
// box of 216 pixels (a generated sentence at 640x360) and of 87 pixels (the
// moved photograph) give, and the sharp-change test's thumbnail (a 640x360
// frame shrunk 8 times), both on one thread (as in a corpus run; OpenCV's
// pool would otherwise spin beside the timed loop). A bench program, not a
// test: the figures depend on the machine and its load.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "area_shrink.h"
#include "bench_timing.h"

namespace {

// The median over 9 rounds of the seconds one call takes.
double medianPerCall(int reps, const std::function<void()>& work)
{
    std::vector<double> rounds;
    for (int r = 0; r < 9; ++r)
        rounds.push_back(perCall(reps, work));
    return median(rounds);
}

} // namespace

int main()
{
    cv::setNumThreads(1);
    const cv::Mat face = benchPhoto();
    if (face.empty())
        return 1;
    cv::Mat big;
    cv::resize(face, big, cv::Size(640, 640));
    std::printf("area-shrink-bench: one shrink, median of 9 rounds (ms)\n");
    std::printf("%-10s %-12s %10s %10s %8s\n", "shrink", "area", "OpenCV", "ours", "same");
    const auto row = [](const char* what, const cv::Mat& area, double scale) {
        cv::Mat theirs, ours;
        AreaShrinkScratch scratch;
        const double a = medianPerCall(
            2000, [&] { cv::resize(area, theirs, cv::Size(), scale, scale, cv::INTER_AREA); });
        const double b = medianPerCall(2000, [&] { shrinkByArea(area, scale, ours, scratch); });
        const bool same = cv::norm(theirs, ours, cv::NORM_INF) == 0;
        std::printf("%-10s %4dx%-7d %10.4f %10.4f %8s\n", what, area.cols, area.rows, a * 1e3,
                    b * 1e3, same ? "yes" : "NO");
        return same;
    };
    for (double box : {216.0, 87.0}) {
        const int side = static_cast<int>(std::ceil(box * 1.3));
        const std::string what = "box " + std::to_string(int(box));
        if (!row(what.c_str(), big(cv::Rect(40, 30, side, side)), 84.0 / box))
            return 1;
    }
    // The sharp-change test's thumbnail of a 640x360 frame.
    cv::Mat frame;
    cv::resize(face, frame, cv::Size(640, 360));
    if (!row("thumbnail", frame, 1.0 / 8))
        return 1;
    return 0;
}
