#pragma once

#include <opencv2/core.hpp>
#include <vector>

// Image pyramids of the last flow computation. A frame's
// pyramid serves again when that frame is the previous one of the next call;
// a pyramid is a function of its image alone, so the flow is the same as with
// pyramids built afresh. `current`, when the caller sets it, is the pyramid of
// the next call's current image, made beforehand by buildFlowPyramid (e.g. on
// the thread that decodes the frames).
struct FlowPyramids {
    std::vector<cv::Mat> prev, next, current;
    // Scratch of each call: the previous pyramid's images with the
    // derivatives the flow reads, and the bordered buffers of those.
    std::vector<cv::Mat> prevForFlow, derivativeBuffers;
};

// The pyramid trackCorners uses for a grey image: the images alone; the
// derivatives of the previous image are added where the flow reads them.
void buildFlowPyramid(const cv::Mat& gray, std::vector<cv::Mat>& pyramid);

// Pyramidal Lucas-Kanade flow of the corners from prevGray to currGray: 13 x 13
// window, pyramid levels 0 to 2, at most 20 iterations or an update below 0.3
// px, no initial estimates. Lost corners keep whatever position the flow left.
void trackCorners(const cv::Mat& prevGray, const cv::Mat& currGray,
                  const std::vector<cv::Point2f>& from, std::vector<cv::Point2f>& to,
                  FlowPyramids& pyramids);
