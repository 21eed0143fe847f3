#pragma once

#include <opencv2/core.hpp>
#include <opencv2/objdetect.hpp>
#include <vector>

// The program's single face search: scale step 1.1, at least two neighbouring
// hits, Canny pruning, square minimum size minSide. Faces in detector order.
std::vector<cv::Rect> detectFaces(cv::CascadeClassifier& cascade, const cv::Mat& image,
                                  int minSide);
