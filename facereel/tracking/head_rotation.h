#pragma once

// Head rotation of the latest tracking step, radians: about x (image right),
// y (image up) and z (towards the viewer). Feeds FAPs 48, 49 and 50.
struct HeadRotation {
    double angle[3] = {0, 0, 0};
};
