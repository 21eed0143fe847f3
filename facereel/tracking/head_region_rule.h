#pragma once

// Which of the contours that pass the size test is the head region.
enum class HeadRegionRule {
    // The first in the contour finder's order: facereel's own rule. On a face
    // wider than about 110 px the hole the lips leave in the skin mask can pass
    // the size test too and come first.
    First,
    // The one of largest enclosed area (the first listed of equal areas): the
    // face's outline, not a hole inside it.
    Largest,
};
