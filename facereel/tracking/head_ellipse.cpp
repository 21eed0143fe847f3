/*
 * Turns a face box into the two starting ellipses, and an ellipse into the pixel box its half axes
 * span.
 */
#include "head_ellipse.h"

void initHeadEllipses(const cv::Rect& face, HeadEllipse& searchWindow, HeadEllipse& head)
{
    const cv::Point center(face.x + face.width / 2, face.y + face.height / 2);
    searchWindow.center = center;
    // A 101 x 121 face gives half axes 70 x 80 here.
    searchWindow.size = cv::Size(face.width / 2 + 20, face.height / 2 + 20);
    searchWindow.angle = 0;
    head.center = center;
    head.size = cv::Size(face.width / 2, face.height / 2 + 10);
    head.angle = 0;
}

cv::Rect windowBox(const HeadEllipse& window)
{
    return cv::Rect(window.center.x - window.size.width, window.center.y - window.size.height,
                    2 * window.size.width, 2 * window.size.height);
}
