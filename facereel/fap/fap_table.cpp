/*
 * Derives the face units from the calibration points and fills the FAP table with them. Two
 * parallel arrays, indexed by FAP number minus 1, give each FAP its landmark and its unit kind.
 * The units have to be computed before the table is built, because each row takes its own copy of
 * the divisor.
 */
#include "fap_table.h"

#include <cmath>

namespace {

// Landmark of each FAP, counted from 1; 0 means no landmark.
const int correspondences[kFapCount] = {
    0,  0,  7,  26, 30, 28, 24, 27, 25, 29, // FAPs 1-10
    31, 28, 24, 7,  7,  30, 26, 0,  53, 45, // 11-20
    57, 49, 0,  0,  0,  0,  0,  0,  0,  0,  // 21-30
    66, 63, 68, 61, 70, 59, 66, 63, 0,  0,  // 31-40
    0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  // 41-50
    17, 22, 20, 14, 19, 15, 21, 23, 20, 14, // 51-60
    39, 35, 37, 37, 0,  0,  0,  0,          // 61-68
};

// FAPU kind of each FAP: 0 none, 1 ES, 2 IRISD, 3 ENS, 4 MNS, 5 MW, 6 AU.
const int units[kFapCount] = {
    0, 0, 4, 4, 4, 5, 5, 4, 4, 4, // FAPs 1-10
    4, 4, 4, 4, 5, 4, 4, 4, 2, 2, // 11-20
    2, 2, 6, 6, 6, 6, 1, 1, 2, 2, // 21-30
    3, 3, 3, 3, 3, 3, 1, 1, 1, 1, // 31-40
    3, 3, 5, 4, 5, 4, 6, 6, 6, 6, // 41-50
    4, 4, 5, 5, 4, 4, 4, 4, 4, 4, // 51-60
    3, 3, 3, 3, 3, 3, 3, 3,       // 61-68
};

} // namespace

// Widths come from x differences and heights from y; the absolute value makes the order within a
// pair irrelevant. Mouth points at x 0.45 and 0.55 give mw = 0.1 / 1024, so a shift of 0.01 counts
// as 102.4 units.
void computeFapus(const double p[kCalibrationPoints][2], FapuSet& fapus)
{
    fapus.au = kAngleUnit;
    fapus.mw = std::fabs(p[0][0] - p[1][0]) / 1024.0;
    fapus.mns = std::fabs(p[6][1] - p[7][1]) / 1024.0;
    fapus.ens = std::fabs(p[4][1] - p[5][1]) / 1024.0;
    fapus.irisd = std::fabs(p[8][1] - p[9][1]) / 1024.0;
    fapus.es = std::fabs(p[2][0] - p[3][0]) / 1024.0;
}

const char* zeroFapuName(const FapuSet& fapus)
{
    if (fapus.mw == 0)
        return "MW";
    if (fapus.mns == 0)
        return "MNS";
    if (fapus.ens == 0)
        return "ENS";
    if (fapus.irisd == 0)
        return "IRISD";
    if (fapus.es == 0)
        return "ES";
    // The angle unit is not tested: computeFapus sets it to a non-zero constant.
    return nullptr;
}

void buildFapTable(FapChannel listOfFaps[kFapCount], FapuSet fapus)
{
    for (int i = 0; i < kFapCount; ++i) {
        FapChannel& row = listOfFaps[i];
        row.number = i + 1;
        row.value = 0.0;
        row.landmark = correspondences[i] - 1;
        // FAP 3 has entry 7 and gets index 6; an entry of 0 would give -1, and measureFaps indexes
        // with every row's landmark, whatever its axis.
        if (row.landmark < 0)
            row.landmark = 0;
        switch (units[i]) {
        case 1:
            row.axis = 'x';
            row.unit = fapus.es;
            break;
        case 2:
            row.axis = 'y';
            row.unit = fapus.irisd;
            break;
        case 3:
            row.axis = 'y';
            row.unit = fapus.ens;
            break;
        case 4:
            row.axis = 'y';
            row.unit = fapus.mns;
            break;
        case 5:
            row.axis = 'x';
            row.unit = fapus.mw;
            break;
        case 6:
            row.axis = 'a';
            row.unit = fapus.au;
            break;
        default:
            row.axis = 'n';
            // measureFaps does not divide by this 0: it resets the value of an 'n' row instead.
            row.unit = 0.0;
            break;
        }
    }
}
