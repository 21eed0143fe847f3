// Cost of the tracking steps on a 720 x 528 frame with a drawn head: the skin
// test, the region step without the estimator (first and largest region), the
// motion estimate, and one whole pass (skin test, region step, motion estimate).
#include "head_motion.h"
#include "head_region.h"
#include "skin_segmentation.h"

#include "drawn_face.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <fcntl.h>
#include <opencv2/imgproc.hpp>
#include <unistd.h>

namespace {

struct Scene {
    cv::Size frame {720, 528};
    cv::Mat prevColour = drawFace(frame, {360, 270}, {130, 175}, 1);
    cv::Mat currColour = drawFace(frame, {363, 268}, {130, 175}, 2);
    cv::Mat prevGray, currGray, chroma, skin {frame, CV_8UC1}, window {frame, CV_8UC1},
        contours {frame, CV_8UC1};
    SkinModel model;
    SkinTable table; // the run builds it once from the model
    MotionRecords records;
    std::FILE* sink = std::fopen("/dev/null", "w");
    Console console {sink, sink};
    HeadEllipse searchWindow {{360, 270}, {150, 195}, 0}, head {{360, 270}, {130, 185}, 0};

    Scene()
    {
        cv::cvtColor(prevColour, prevGray, cv::COLOR_BGR2GRAY);
        cv::cvtColor(currColour, currGray, cv::COLOR_BGR2GRAY);
        // Skin statistics of the drawn face colour as the skin test sees it.
        cv::Mat one(1, 1, CV_8UC3, cv::Scalar(120, 150, 205)), c;
        cv::cvtColor(one, c, cv::COLOR_RGB2YCrCb);
        model.mean[0] = c.at<cv::Vec3b>(0, 0)[1];
        model.mean[1] = c.at<cv::Vec3b>(0, 0)[2];
        model.covariance[0] = model.covariance[3] = 16;
        buildSkinTable(model, table);
        segmentSkin(prevColour, table, searchWindow, chroma, window, skin);
        // The head as the region step fits it to the drawn face.
        HeadEllipse region;
        if (findHeadRegion(skin, contours, windowBox(searchWindow), region))
            head = region;
    }
    ~Scene() { std::fclose(sink); }
};

// The tracking prints its diagnostic lines: send them away while timing.
struct QuietConsole {
    int console, devnull;
    QuietConsole()
        : console(::dup(1))
        , devnull(::open("/dev/null", O_WRONLY))
    {
        std::fflush(stdout);
        ::dup2(devnull, 1);
    }
    ~QuietConsole()
    {
        std::fflush(stdout);
        ::dup2(console, 1);
        ::close(console);
        ::close(devnull);
    }
};

void SkinTest(benchmark::State& state)
{
    Scene s;
    for (auto _ : state) {
        segmentSkin(s.prevColour, s.table, s.searchWindow, s.chroma, s.window, s.skin);
        benchmark::DoNotOptimize(s.skin.data);
    }
}
BENCHMARK(SkinTest)->Unit(benchmark::kMillisecond);

void RegionFit(benchmark::State& state)
{
    Scene s;
    HeadEllipse region;
    const cv::Rect box = windowBox(s.searchWindow);
    for (auto _ : state)
        benchmark::DoNotOptimize(findHeadRegion(s.skin, s.contours, box, region));
}
BENCHMARK(RegionFit)->Unit(benchmark::kMillisecond);

// The same with the largest qualifying region taken (facereel --head-region
// largest): every contour is looked at, not only those up to the first that
// qualifies.
void RegionFitLargest(benchmark::State& state)
{
    Scene s;
    HeadEllipse region;
    const cv::Rect box = windowBox(s.searchWindow);
    for (auto _ : state)
        benchmark::DoNotOptimize(
            findHeadRegion(s.skin, s.contours, box, region, HeadRegionRule::Largest));
}
BENCHMARK(RegionFitLargest)->Unit(benchmark::kMillisecond);

void MotionEstimate(benchmark::State& state)
{
    Scene s;
    QuietConsole quiet;
    for (auto _ : state) {
        HeadEllipse searchWindow = s.searchWindow;
        estimateHeadMotion(searchWindow, s.head, s.prevGray, s.currGray, s.window, s.records,
                           s.console);
        benchmark::DoNotOptimize(s.records.motion.a[0]);
    }
}
BENCHMARK(MotionEstimate)->Unit(benchmark::kMillisecond);

void TrackingPass(benchmark::State& state)
{
    Scene s;
    QuietConsole quiet;
    for (auto _ : state) {
        HeadEllipse searchWindow = s.searchWindow, head;
        segmentSkin(s.prevColour, s.table, searchWindow, s.chroma, s.window, s.skin);
        trackHeadRegion(s.skin, s.contours, searchWindow, head, s.prevGray, s.currGray, s.window,
                        s.records, s.console);
        benchmark::DoNotOptimize(s.records.motion.a[0]);
    }
}
BENCHMARK(TrackingPass)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
