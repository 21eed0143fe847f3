#include "haar_cascade.h"

#include <string>

namespace {

// The classifier's own bound on the window side.
constexpr int kMaxWindowSide = 1000000;

// Every number is converted as the classifier converts it ((int) and (float)
// of a node, >> of an iterator), so that a value written as a real where an
// integer is expected, or with more digits than a float holds, ends up the
// same on both sides.

bool readStump(const cv::FileNode& weak, HaarStump& stump)
{
    const cv::FileNode nodes = weak["internalNodes"];
    const cv::FileNode leaves = weak["leafValues"];
    // One split (left, right, feature, threshold) and its two leaves: the
    // classifier's stump path takes the leaves in this order whatever the
    // node says, so the node must say left leaf 0, right leaf -1.
    if (!nodes.isSeq() || !leaves.isSeq() || nodes.size() != 4 || leaves.size() != 2)
        return false;
    if ((int)nodes[0] != 0 || (int)nodes[1] != -1)
        return false;
    stump.feature = (int)nodes[2];
    stump.threshold = (float)nodes[3];
    stump.left = (float)leaves[0];
    stump.right = (float)leaves[1];
    return true;
}

bool readStages(const cv::FileNode& root, HaarCascade& cascade)
{
    const cv::FileNode stages = root["stages"];
    if (!stages.isSeq() || stages.size() == 0)
        return false;
    for (cv::FileNodeIterator it = stages.begin(); it != stages.end(); ++it) {
        const cv::FileNode stageNode = *it;
        const cv::FileNode weaks = stageNode["weakClassifiers"];
        if (!weaks.isSeq() || weaks.size() == 0)
            return false;
        HaarStage stage;
        // float less float: the classifier's lowered threshold, bit for bit.
        stage.threshold = (float)stageNode["stageThreshold"] - 1e-5f;
        stage.first = (int)cascade.stumps.size();
        stage.count = (int)weaks.size();
        for (cv::FileNodeIterator w = weaks.begin(); w != weaks.end(); ++w) {
            HaarStump stump;
            if (!readStump(*w, stump))
                return false;
            cascade.stumps.push_back(stump);
        }
        cascade.stages.push_back(stage);
    }
    return true;
}

bool readFeature(const cv::FileNode& node, cv::Size window, HaarFeature& feature)
{
    if ((int)node["tilted"] != 0)
        return false;
    const cv::FileNode rects = node["rects"];
    if (!rects.isSeq() || rects.size() < 1 || rects.size() > 3)
        return false;
    int i = 0;
    for (cv::FileNodeIterator it = rects.begin(); it != rects.end(); ++it, ++i) {
        const cv::FileNode values = *it;
        if (!values.isSeq() || values.size() != 5)
            return false;
        HaarRect& r = feature.rects[i];
        cv::FileNodeIterator v = values.begin();
        v >> r.x >> r.y >> r.width >> r.height >> r.weight;
        // The classifier throws on a rectangle outside the window.
        if (r.x < 0 || r.y < 0 || r.width < 0 || r.height < 0 || r.x >= window.width ||
            r.y >= window.height || r.x + r.width > window.width || r.y + r.height > window.height)
            return false;
    }
    return true;
}

bool readFeatures(const cv::FileNode& root, HaarCascade& cascade)
{
    const cv::FileNode features = root["features"];
    if (!features.isSeq() || features.size() == 0)
        return false;
    cascade.features.resize(features.size());
    size_t i = 0;
    for (cv::FileNodeIterator it = features.begin(); it != features.end(); ++it, ++i)
        if (!readFeature(*it, cascade.window, cascade.features[i]))
            return false;
    for (const HaarStump& s : cascade.stumps)
        if (s.feature < 0 || s.feature >= (int)cascade.features.size())
            return false;
    return true;
}

bool readCascade(const cv::FileNode& root, HaarCascade& cascade)
{
    if (!root.isMap())
        return false;
    if ((std::string)root["stageType"] != "BOOST" || (std::string)root["featureType"] != "HAAR")
        return false;
    cascade.window = cv::Size((int)root["width"], (int)root["height"]);
    // Below 3 pixels the variance rectangle (the window less a 1-pixel
    // border) is empty.
    if (cascade.window.width < 3 || cascade.window.height < 3 ||
        cascade.window.width > kMaxWindowSide || cascade.window.height > kMaxWindowSide)
        return false;
    // Ordered features only: a category count makes the nodes categorical.
    const cv::FileNode params = root["featureParams"];
    if (params.empty() || (int)params["maxCatCount"] != 0)
        return false;
    return readStages(root, cascade) && readFeatures(root, cascade);
}

} // namespace

bool readHaarCascade(const cv::FileNode& node, HaarCascade& cascade)
{
    cascade = HaarCascade {};
    if (readCascade(node, cascade))
        return true;
    cascade = HaarCascade {};
    return false;
}
