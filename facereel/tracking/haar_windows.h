#pragma once
// OpenCV's CascadeClassifier (4.6) on the windows of one row of a scaled
// picture, for a stump cascade of Haar features (haar_cascade.h), with the
// classifier's own arithmetic in every window and its own walk along the row:
//  - the variance factor: the window's sum and squared sum over the window
//    less a 1-pixel border (int sum, unsigned squared sum), then in double
//    area * squares - sum * sum; above 0 its square root, 1 / root as a float
//    factor, and the window rejected when area * factor >= 0.1; otherwise
//    factor 1 and rejected;
//  - each stump: the rectangles' int sums as floats times their float
//    weights, the first two added, the third added when its weight is not 0,
//    times the factor; left leaf below the threshold, else right; the leaves
//    added in double from 0 in stump order, the window rejected when the sum
//    is below the stage threshold;
//  - the walk: a window rejected by the first stage makes the classifier skip
//    the next one (one rejected by its variance does not).
// Many windows run in vector lanes, each lane doing exactly one window's
// scalar steps (a lane-wise IEEE operation rounds as the scalar one does;
// nothing is fused). The variance test runs for every window of the row
// (against the least n it accepts, found once with its own steps, so that
// only windows that pass take a root), the first stage for the groups of
// neighbouring windows with any that pass, and the walk then picks those the
// classifier visits; the later stages run on groups of neighbours while any
// of the group is still accepted. A window computed needlessly changes
// nothing.
#include <cstdint>
#include <vector>

#include "haar_cascade.h"
#include "instruction_sets.h"

// Where a scaled picture's integral values are kept: value (x, y) of the
// integral image at y * stride + x, or, with the columns split (oddStart > 0,
// for windows two columns apart), at y * stride + x / 2 for even x and
// y * stride + oddStart + x / 2 for odd x. Either way window k of a row (at
// column k * step) starts at value k of the row, so neighbouring windows are
// neighbouring values.
struct HaarLayout {
    int stride = 0;
    int oddStart = 0;
};

// Where point (x, y) of a window lies from the window's first value.
inline int haarOffset(const HaarLayout& layout, int x, int y)
{
    const int column = layout.oddStart == 0 ? x : x % 2 == 0 ? x / 2 : layout.oddStart + x / 2;
    return y * layout.stride + column;
}

// A stump with its rectangles' corners (top left, top right, bottom left,
// bottom right) as offsets in one layout.
struct HaarWindowStump {
    int corners[3][4] = {};
    float weights[3] = {};
    float threshold = 0, left = 0, right = 0;
};

// A cascade laid out for one layout.
struct HaarWindowCascade {
    std::vector<HaarStage> stages;
    std::vector<HaarWindowStump> stumps;
    int normCorners[4] = {}; // the variance rectangle's corners
    double area = 0;         // its area, in double as the classifier has it
    double leastSpread = 0;  // the least area * squares - sum * sum it accepts
};

void layOutHaarCascade(const HaarCascade& cascade, const HaarLayout& layout,
                       HaarWindowCascade& laidOut);

// Values read past a row's last window at each corner (the lanes past it),
// which the caller's integral images must hold.
constexpr int kHaarRowOverrun = 16;

// A row's working arrays. Each must hold at least the row's windows plus
// kHaarRowOverrun.
struct HaarRowWork {
    std::vector<float> factors;   // each window's variance factor
    std::vector<int32_t> states;  // 0: rejected by its variance, 1: by the first stage, 2: neither
    std::vector<int32_t> visited; // -1: visited and past the first stage
    std::vector<int> accepted;    // the windows every stage accepts
};

// Sizes the arrays for rows of up to `windows` windows (they only grow).
void reserveHaarRow(HaarRowWork& work, int windows);

// The windows 0 .. windows - 1 of one row: `sums` and `squares` point at the
// integral values of the first window's top-left corner. Returns how many
// windows the classifier accepts; their numbers are the first entries of
// work.accepted, in increasing order.
int classifyHaarRow(const HaarWindowCascade& cascade, const uint32_t* sums, const uint32_t* squares,
                    int windows, HaarRowWork& work);

// The variant classifyHaarRow uses (instruction_sets.h): the best the
// processor has, unless forceHaarInstructionSet chose another. Every variant
// gives the same windows; they differ only in speed.
InstructionSet selectedHaarInstructionSet();

// For tests and benchmarks: makes classifyHaarRow use `set` from now on.
// Returns false, changing nothing, when the processor lacks it.
bool forceHaarInstructionSet(InstructionSet set);
