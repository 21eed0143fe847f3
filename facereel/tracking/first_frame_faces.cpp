#include "first_frame_faces.h"

#include <algorithm>
#include <tuple>

namespace {

constexpr double kScaleStep = 1.1;
constexpr int kNeighbours = 2;
constexpr double kGroupEps = 0.2; // the detector's own grouping tolerance
constexpr int kHeadMinSide = 20;
constexpr int kSkinMinSide = 50;

bool inScanOrder(const cv::Rect& a, const cv::Rect& b)
{
    return std::tie(a.width, a.height, a.y, a.x) < std::tie(b.width, b.height, b.y, b.x);
}

} // namespace

void detectFirstFrameFaces(cv::CascadeClassifier& cascade, const cv::Mat& frame,
                           FirstFrameFaces& faces)
{
    faces.head.clear();
    faces.skin.clear();
    if (cascade.empty() || frame.empty())
        return;
    // No neighbour count: the detector then returns its candidates ungrouped.
    std::vector<cv::Rect> candidates;
    cascade.detectMultiScale(frame, candidates, kScaleStep, 0, cv::CASCADE_DO_CANNY_PRUNING,
                             cv::Size(kHeadMinSide, kHeadMinSide));
    std::sort(candidates.begin(), candidates.end(), inScanOrder);

    for (const cv::Rect& r : candidates)
        if (r.width >= kSkinMinSide && r.height >= kSkinMinSide)
            faces.skin.push_back(r);
    faces.head = std::move(candidates);
    cv::groupRectangles(faces.head, kNeighbours, kGroupEps);
    cv::groupRectangles(faces.skin, kNeighbours, kGroupEps);
}
