/*
 * Formats a motion as one text line; the zero line goes through the same writer, so both share one
 * format.
 */
#include "gesture_line.h"

void writeGestureLine(std::FILE* file, const MotionModel& motion, int framePosition)
{
    for (int k = 0; k < 8; ++k)
        std::fprintf(file, "%f ", double(motion.a[k]));
    std::fprintf(file, "%d\n", framePosition);
}

void writeZeroGestureLine(std::FILE* file, int framePosition)
{
    writeGestureLine(file, MotionModel {}, framePosition);
}
