#pragma once
#include "formats/calibration_file.h"
#include "formats/fap_stream.h"

constexpr double kAngleUnit = 0.0001;

// The speaker's face units, measured once from the calibration file; each is
// a 1024th of a distance in landmark coordinates (fractions of the picture).
struct FapuSet {
    double es = 0;    // eye separation
    double irisd = 0; // iris diameter
    double ens = 0;   // eye to nose separation
    double mns = 0;   // mouth to nose separation
    double mw = 0;    // mouth width
    double au = 0;    // angle unit
};

// One row of the FAP correspondence table.
struct FapChannel {
    int number;   // FAP number 1..68
    char axis;    // 'n' none, 'x', 'y', 'a' angle
    int landmark; // 0-based landmark index
    double value; // running FAP value in FAPU
    double unit;  // FAPU dividing the displacement (0 for 'n')
};

// Computes the six units from the ten calibration points (x, y).
void computeFapus(const double points[kCalibrationPoints][2], FapuSet& fapus);

// Name of the first unit that is 0 ("MW", "ES", ...) or nullptr when every
// distance unit is usable as a divisor.
const char* zeroFapuName(const FapuSet& fapus);

// Fills the 68 rows (row i is FAP i + 1) from the built-in correspondences.
void buildFapTable(FapChannel listOfFaps[kFapCount], FapuSet fapus);
