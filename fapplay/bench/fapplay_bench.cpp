// fapplay-bench: how fast the talking head renders, without the encoder. A
// generated 720x528 face (the synthetic head's frame 0 and its landmarks)
// replays a speech-like FAP stream; each frame rebuilds the 72 points and
// renders the warped photo with the mouth's inside. The encoder's time is
// measured apart, for comparison.
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "av_writer.h"
#include "face_player.h"
#include "face_reconstruction.h"
#include "fap/fap_table.h"
#include "media_log.h"
#include "photo_calibration.h"
#include "speech_faps.h"
#include "talking_head.h"

namespace {

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv)
{
    int frames = 500, repeats = 3;
    int width = 720, height = 528;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        if (arg == "--frames")
            frames = std::atoi(argv[i + 1]);
        else if (arg == "--repeats")
            repeats = std::atoi(argv[i + 1]);
        else if (arg == "--size")
            std::sscanf(argv[i + 1], "%dx%d", &width, &height);
    }
    if (frames < 1 || repeats < 1 || width < 64 || height < 64) {
        std::fprintf(stderr, "usage: fapplay-bench [--frames F] [--repeats R] [--size WxH]\n");
        return 2;
    }
    quietenMediaLibraries();

    // The face: the synthetic head at rest, without sensor noise.
    HeadGeometry g = makeHeadGeometry(width, height);
    g.noise = 0;
    cv::RNG rng(1);
    cv::Mat photo;
    drawHead(g, HeadFrame(), rng, photo);
    cv::Point2d fractions[kHeadLandmarks];
    imageLandmarks(g, HeadFrame(), fractions);
    LandmarkSet neutral;
    cv::Point2f points[kMeshFacePoints];
    for (int j = 0; j < kMeshFacePoints; ++j) {
        neutral.point[j] = {fractions[j].x, fractions[j].y};
        points[j] = cv::Point2f(static_cast<float>(fractions[j].x * width),
                                static_cast<float>(fractions[j].y * height));
    }
    CalibrationPoints calibration;
    calibrationFromLandmarks(neutral, calibration);
    FapuSet fapus;
    computeFapus(calibration.point, fapus);
    FapChannel table[kFapCount];
    buildFapTable(table, fapus);
    SpeechFapSettings speech;
    speech.frames = frames;
    const FapStream stream = speechFapStream(speech);
    FaceMotionPlan plan;
    planFaceMotion(table, stream, plan);

    FacePlayer player;
    std::string problem;
    if (!prepareFacePlayer(photo, points, player, problem)) {
        std::fprintf(stderr, "fapplay-bench: %s\n", problem.c_str());
        return 1;
    }
    cv::Mat frame;
    LandmarkSet face;
    cv::Point2f moved[kMeshFacePoints];
    // Wall time and the process's processor time: on a shared machine the
    // second says what a frame costs, the first what it took.
    double best = 1e30, bestCpu = 1e30;
    for (int r = 0; r < repeats; ++r) {
        const std::clock_t cpuStart = std::clock();
        const auto start = std::chrono::steady_clock::now();
        for (int k = 0; k < frames; ++k) {
            reconstructFace(neutral, stream, k, table, plan, face);
            for (int j = 0; j < kMeshFacePoints; ++j)
                moved[j] = cv::Point2f(static_cast<float>(face.point[j].x * width),
                                       static_cast<float>(face.point[j].y * height));
            renderFace(player, moved, nullptr, frame);
        }
        best = std::min(best, secondsSince(start));
        bestCpu = std::min(bestCpu, static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC);
    }
    std::printf("render %dx%d, %d frames: %.0f frames/s wall, %.0f frames/s of processor time "
                "(best of %d; %.2f ms, %.2f ms of processor time a frame)\n",
                width, height, frames, frames / best, frames / bestCpu, repeats, 1000 * best / frames,
                1000 * bestCpu / frames);

    // The encoders alone, on the last rendered frame, for comparison.
    for (const char* name : {"/tmp/fapplay-bench.mp4", "/tmp/fapplay-bench.avi",
                             "/tmp/fapplay-bench.mkv"}) {
        AvWriterSettings settings;
        settings.path = name;
        settings.width = width;
        settings.height = height;
        settings.frameRate = 25;
        AvWriter writer;
        const auto start = std::chrono::steady_clock::now();
        bool ok = writer.open(settings, problem);
        for (int k = 0; ok && k < frames; ++k)
            ok = writer.writeFrame(frame.data, frame.step, problem);
        ok = ok && writer.finish(problem);
        const double seconds = secondsSince(start);
        std::remove(name);
        if (!ok) {
            std::fprintf(stderr, "fapplay-bench: %s\n", problem.c_str());
            return 1;
        }
        std::printf("encode %s (%s), %d frames: %.0f frames/s\n", name + 19,
                    writer.codecNames().c_str(), frames, frames / seconds);
    }
    return 0;
}
