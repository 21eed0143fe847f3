#pragma once

#include <opencv2/core.hpp>

// An ellipse of the upright frame: centre and half axes in whole pixels, angle
// in degrees exactly as the ellipse drawing takes it.
struct HeadEllipse {
    cv::Point center {0, 0};
    cv::Size size {0, 0};
    float angle = 0;
};

// Places both ellipses on the first detected face (x, y, w, h): the head is the
// inscribed ellipse stretched 10 px vertically, the search window 20 px larger
// than the half box in both directions. Halvings truncate.
void initHeadEllipses(const cv::Rect& face, HeadEllipse& searchWindow, HeadEllipse& head);

// The pixels the skin test visits for a window: rows center.y - height up to
// center.y + height - 1, columns center.x - width up to center.x + width - 1
// (not clipped to any image).
cv::Rect windowBox(const HeadEllipse& window);
