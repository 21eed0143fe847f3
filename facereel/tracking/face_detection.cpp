/*
 * Runs one multi-scale cascade search and returns its grouped hits, or an empty list for an
 * unloaded cascade or empty image.
 */
#include "face_detection.h"

std::vector<cv::Rect> detectFaces(cv::CascadeClassifier& cascade, const cv::Mat& image, int minSide)
{
    std::vector<cv::Rect> faces;
    if (cascade.empty() || image.empty())
        return faces;
    cascade.detectMultiScale(image, faces, 1.1, 2, cv::CASCADE_DO_CANNY_PRUNING,
                             cv::Size(minSide, minSide));
    return faces;
}
