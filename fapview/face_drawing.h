#pragma once
// Drawing a 72-point face: the point groups of the landmark layout as lines,
// and the mapping from picture fractions to the pixels of a panel.
#include <opencv2/core.hpp>

#include "formats/landmark_file.h"

// Picture fractions to panel pixels: a landmark (x, y) of a picture of
// width x height pixels lands at (x * width - centreX) * zoom + panelX.
struct PanelMapping {
    int width = 320, height = 240;
    double zoom = 1;
    double centreX = 0, centreY = 0; // picture pixels shown at the panel centre
    double panelX = 0, panelY = 0;   // panel pixels of that centre

    cv::Point2d toPanel(const LandmarkPoint& p) const
    {
        return {(p.x * width - centreX) * zoom + panelX, (p.y * height - centreY) * zoom + panelY};
    }
};

// The whole picture in a panel of the same size.
PanelMapping pictureMapping(int width, int height);
// The face's bounding box with a margin, as large as it fits in the panel.
PanelMapping faceMapping(const LandmarkSet& face, int width, int height, cv::Size panel);

// Jaw, lips outer and inner, nose, eyes (with pupils or centres as dots) and
// brows as lines.
void drawFaceLines(cv::Mat& image, const LandmarkSet& face, const PanelMapping& mapping,
                   const cv::Scalar& colour, int thickness);
// Every point as a small dot.
void drawFacePoints(cv::Mat& image, const LandmarkSet& face, const PanelMapping& mapping,
                    const cv::Scalar& colour);
