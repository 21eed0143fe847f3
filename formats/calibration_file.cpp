/*
 * Reads and writes the calibration points through the shared point-file routines, passing them the
 * plain array and its fixed point count.
 */
#include "calibration_file.h"

#include "point_file.h"

FileResult readCalibrationFile(const std::string& path, CalibrationPoints& calibration)
{
    return readPointFile(path, "calibration file", calibration.point, kCalibrationPoints);
}

FileResult writeCalibrationFile(const std::string& path, const CalibrationPoints& calibration)
{
    return writePointFile(path, calibration.point, kCalibrationPoints);
}
