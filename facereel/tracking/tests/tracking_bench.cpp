// Cost of one tracking pass (skin test, region step, motion estimate) on a
// 720 x 528 frame with a drawn head.
#include "head_region.h"
#include "skin_segmentation.h"

#include "drawn_face.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <opencv2/imgproc.hpp>

static void TrackingPass(benchmark::State& state)
{
    const cv::Size frame(720, 528);
    const cv::Mat prevColour = drawFace(frame, {360, 270}, {130, 175}, 1);
    const cv::Mat currColour = drawFace(frame, {363, 268}, {130, 175}, 2);
    cv::Mat prevGray, currGray;
    cv::cvtColor(prevColour, prevGray, cv::COLOR_BGR2GRAY);
    cv::cvtColor(currColour, currGray, cv::COLOR_BGR2GRAY);
    cv::Mat chroma = prevColour.clone(), skin(frame, CV_8UC1), window(frame, CV_8UC1), contours(frame, CV_8UC1);
    // Skin statistics of the drawn face colour as seen by the skin test.
    cv::Mat one(1, 1, CV_8UC3, cv::Scalar(120, 150, 205)), c;
    cv::cvtColor(one, c, cv::COLOR_RGB2YCrCb);
    SkinModel model;
    model.mean[0] = c.at<cv::Vec3b>(0, 0)[1];
    model.mean[1] = c.at<cv::Vec3b>(0, 0)[2];
    model.covariance[0] = model.covariance[3] = 16;
    std::FILE* sink = std::fopen("/dev/null", "w");
    // The tracking prints its diagnostic lines: send them away while timing.
    std::fflush(stdout);
    const int console = ::dup(1), devnull = ::open("/dev/null", O_WRONLY);
    ::dup2(devnull, 1);
    MotionModel motion;
    HeadRotation rotation;
    TrackballState trackball;
    for (auto _ : state) {
        HeadEllipse searchWindow{{360, 270}, {150, 195}, 0}, head{{360, 270}, {130, 185}, 0};
        TrackingContext ctx{prevGray, currGray, window, sink, 1, motion, rotation, trackball};
        segmentSkin(prevColour, model, searchWindow, chroma, window, skin);
        trackHeadRegion(skin, contours, searchWindow, head, ctx);
        benchmark::DoNotOptimize(motion.a[0]);
    }
    std::fflush(stdout);
    ::dup2(console, 1);
    ::close(console);
    ::close(devnull);
    std::fclose(sink);
}
BENCHMARK(TrackingPass)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
