// Time of the first frame's face searches on one thread: OpenCV's
// detectMultiScale against scanHaarWindows, for the program's three size
// ranges, on a generated sentence's first frame at 640 x 360 and 720 x 528,
// with each instruction set the processor runs. Prints the best of
// `repeats` runs (default 15) in ms, and whether the candidates are the same.
// haar-scan-bench [repeats] [cascade file]
#include "haar_scan.h"
#include "talking_head.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <opencv2/core/utility.hpp>
#include <opencv2/objdetect.hpp>
#include <string>
#include <tuple>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Range {
    int min, max; // square sides; max 0: none
};

// The ranges meet without overlap (29 then 30, 49 then 50), so the sums over them count no window
// size twice.
const Range kRanges[] = {{20, 29}, {30, 49}, {50, 0}};

// Takes its argument by value, so the caller's list keeps its order. Ordering by all four fields
// lets two lists be compared whatever order the scans found them in, while a repeated rectangle
// still counts as often as it occurs.
std::vector<cv::Rect> sorted(std::vector<cv::Rect> v)
{
    std::sort(v.begin(), v.end(), [](const cv::Rect& a, const cv::Rect& b) {
        return std::tie(a.x, a.y, a.width, a.height) < std::tie(b.x, b.y, b.width, b.height);
    });
    return v;
}

// The minimum, not the mean, drops runs slowed by other load or by first-time memory allocation.
// Needs repeats of at least 1, otherwise the start value 1e30 comes back.
template<class F> double bestMs(int repeats, F run)
{
    double best = 1e30;
    for (int i = 0; i < repeats; ++i) {
        const Clock::time_point start = Clock::now();
        run();
        best =
            std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    return best;
}

cv::Mat sentenceFrame(cv::Size size)
{
    // The fixed seed gives the same picture on each run, so times and candidates can be compared
    // between runs.
    cv::RNG rng(1);
    cv::Mat image;
    drawHead(makeHeadGeometry(size.width, size.height), headFrameAt(MotionScript::Talk, 0, 25), rng,
             image);
    return image;
}

} // namespace

// Exit status: 0 when each scan matched OpenCV, 1 when the cascade cannot be used, 2 when any
// candidate list differed.
int main(int argc, char** argv)
{
    // Text that is not a number makes atoi return 0, which is raised to 1 so that bestMs runs at
    // least once.
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    const std::string file =
        argc > 2 ? argv[2] : "/usr/share/opencv4/haarcascades/haarcascade_frontalface_alt.xml";
    cv::FileStorage storage(file, cv::FileStorage::READ);
    cv::CascadeClassifier detector;
    HaarCascade cascade;
    if (!storage.isOpened() || !detector.read(storage.getFirstTopLevelNode())) {
        std::fprintf(stderr, "haar-scan-bench: cannot read the cascade %s\n", file.c_str());
        return 1;
    }
    // Both detectors are filled from the same node, so a difference in candidates cannot come from
    // different cascade data.
    if (!readHaarCascade(storage.getFirstTopLevelNode(), cascade)) {
        std::fprintf(stderr, "haar-scan-bench: %s is not a stump Haar cascade\n", file.c_str());
        return 1;
    }
    // Keeps OpenCV's own parallel loops from spreading over several cores, which would distort the
    // comparison.
    cv::setNumThreads(1);
    const std::vector<InstructionSet> sets = availableInstructionSets();
    const InstructionSet initial = selectedHaarInstructionSet();

    bool allSame = true;
    for (cv::Size size : {cv::Size(640, 360), cv::Size(720, 528)}) {
        const cv::Mat frame = sentenceFrame(size);
        // Shared by all ranges and instruction sets at this frame size, so what it holds carries
        // over from one timed run to the next.
        HaarScan scan;
        // Slot 0 sums OpenCV's times; slot i + 1 sums those of sets[i].
        std::vector<double> totals(sets.size() + 1, 0.0);
        for (const Range& r : kRanges) {
            const cv::Size minSize(r.min, r.min), maxSize(r.max, r.max);
            std::vector<cv::Rect> expected, found;
            const double opencv = bestMs(repeats, [&] {
                // Zero neighbours switches grouping off, so the raw candidates come back, the form
                // in which the two scans can be compared one to one.
                detector.detectMultiScale(frame, expected, 1.1, 0, cv::CASCADE_DO_CANNY_PRUNING,
                                          minSize, maxSize);
            });
            totals[0] += opencv;
            std::printf("%dx%d, sizes %d to %s: OpenCV %.2f ms (%zu candidates)", size.width,
                        size.height, r.min, r.max == 0 ? "any" : std::to_string(r.max).c_str(),
                        opencv, expected.size());
            for (size_t i = 0; i < sets.size(); ++i) {
                forceHaarInstructionSet(sets[i]);
                const double ms = bestMs(repeats, [&] {
                    scanHaarWindows(cascade, scan, frame, 1.1, minSize, maxSize, found);
                });
                // Compares the lists left by the last repeat of each side, outside the timed
                // lambda so that sorting adds nothing to the figures.
                const bool same = sorted(found) == sorted(expected);
                allSame = allSame && same;
                totals[i + 1] += ms;
                std::printf(", %s %.2f ms %s", instructionSetName(sets[i]), ms,
                            same ? "same candidates" : "DIFFERENT");
            }
            // Puts back the set selected at start, so the forced one does not outlast this range.
            forceHaarInstructionSet(initial);
            std::printf("\n");
        }
        std::printf("%dx%d, all three: OpenCV %.2f ms", size.width, size.height, totals[0]);
        for (size_t i = 0; i < sets.size(); ++i)
            std::printf(", %s %.2f ms (%.1fx)", instructionSetName(sets[i]), totals[i + 1],
                        totals[0] / totals[i + 1]);
        std::printf("\n");
    }
    return allSame ? 0 : 2;
}
