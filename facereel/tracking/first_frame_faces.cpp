#include "first_frame_faces.h"

#include <algorithm>
#include <future>
#include <tuple>

namespace {

constexpr double kScaleStep = 1.1;
constexpr int kNeighbours = 2;
constexpr double kGroupEps = 0.2; // the detector's own grouping tolerance
constexpr int kHeadMinSide = 20;
constexpr int kSkinMinSide = 50;
// Where the window sizes are split between the two threads. The smallest
// windows cost the most (a scale's integral images and windows grow with the
// scaled frame, and its memory is new on the first call), so the calling
// thread takes 20 to 29 px and the other thread everything from 30 px: about
// even halves on frames of any size, since each scale's share of the work
// depends on its factor, not on the frame size.
constexpr int kSplitSide = 30;

bool inScanOrder(const cv::Rect& a, const cv::Rect& b)
{
    return std::tie(a.width, a.height, a.y, a.x) < std::tie(b.width, b.height, b.y, b.x);
}

// The detector's candidates for windows from minSide to maxSide, ungrouped
// (no neighbour count): from the Haar scan when the cascade has one (the
// same candidates; the flag changes nothing for it), else from the detector.
void candidates(const FaceDetectors& detectors, cv::CascadeClassifier& detector, HaarScan& scan,
                const cv::Mat& frame, int minSide, int maxSide, std::vector<cv::Rect>& found)
{
    if (detectors.haarScan)
        scanHaarWindows(detectors.haar, scan, frame, kScaleStep, cv::Size(minSide, minSide),
                        cv::Size(maxSide, maxSide), found);
    else
        detector.detectMultiScale(frame, found, kScaleStep, 0, cv::CASCADE_DO_CANNY_PRUNING,
                                  cv::Size(minSide, minSide), cv::Size(maxSide, maxSide));
}

} // namespace

bool loadFaceDetectors(const std::string& path, FaceDetectors& detectors)
{
    detectors = FaceDetectors {};
    cv::FileStorage file(path, cv::FileStorage::READ);
    if (!file.isOpened())
        return false;
    const cv::FileNode cascade = file.getFirstTopLevelNode();
    if (!detectors.small.read(cascade) || !detectors.large.read(cascade))
        return false;
    detectors.haarScan = readHaarCascade(cascade, detectors.haar);
    return true;
}

void detectFirstFrameFaces(FaceDetectors& detectors, const cv::Mat& frame, FirstFrameFaces& faces)
{
    faces.head.clear();
    faces.skin.clear();
    if (detectors.empty() || frame.empty())
        return;
    std::vector<cv::Rect> small, middle, large;
    // A maximum size of 0 x 0 means no maximum.
    auto largeScan = std::async(std::launch::async, [&] {
        candidates(detectors, detectors.large, detectors.largeScan, frame, kSplitSide,
                   kSkinMinSide - 1, middle);
        candidates(detectors, detectors.large, detectors.largeScan, frame, kSkinMinSide, 0, large);
    });
    candidates(detectors, detectors.small, detectors.smallScan, frame, kHeadMinSide, kSplitSide - 1,
               small);
    largeScan.get();

    std::sort(large.begin(), large.end(), inScanOrder);
    faces.skin = large;
    faces.head = std::move(small);
    faces.head.insert(faces.head.end(), middle.begin(), middle.end());
    faces.head.insert(faces.head.end(), large.begin(), large.end());
    std::sort(faces.head.begin(), faces.head.end(), inScanOrder);
    cv::groupRectangles(faces.head, kNeighbours, kGroupEps);
    cv::groupRectangles(faces.skin, kNeighbours, kGroupEps);
}
