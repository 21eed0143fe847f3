#pragma once

#include <opencv2/core.hpp>

// A face drawn with plain primitives that the frontal face cascade finds:
// skin ellipse on a darker background, hair cap, eyebrows, eyes with pupils,
// nose, red mouth, light blur and mild seeded noise. center/halfAxes place
// the skin ellipse.
cv::Mat drawFace(cv::Size frame, cv::Point center, cv::Size halfAxes, unsigned seed = 1);

// Smooth random texture (blurred noise) for optical flow, seeded.
cv::Mat texture(cv::Size size, unsigned seed = 7);
