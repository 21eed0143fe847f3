#pragma once
// dlib's HOG filter banks applied to a FHOG feature image as dlib's detector
// applies them (dlib::impl::apply_filters_to_fhog), with the same result bit
// for bit, in less time. Every saliency value sums dlib's products in dlib's
// order: per plane and separable pair, a row pass and a column pass that each
// sum 8-column blocks in three partial sums (taps 0, 3, 6, ...; 1, 4, 7, ...;
// 2, 5, 8, ...; the first plus the sum of the others) and the columns past
// the last whole block in one running sum, the pair's result then added to
// the saliency, in plane order and pair order. Both forms run across columns
// in vector lanes (a lane-wise IEEE product or sum rounds as the scalar one
// does; nothing is fused), and all the pairs accumulate in padded buffers of
// the caller's, so a bank allocates nothing after the first feature image of
// its size.
#include <cstddef>
#include <vector>

#include <dlib/array.h>
#include <dlib/array2d.h>
#include <dlib/geometry/rectangle.h>
#include <dlib/image_processing/scan_fhog_pyramid.h>

#include "instruction_sets.h"

using FhogFilterBank = dlib::scan_fhog_pyramid<dlib::pyramid_down<6>>::fhog_filterbank;

// Reusable buffers, laid out for one feature image size and kept.
struct FhogFilterScratch {
    std::vector<float> plane; // one feature plane, each row padded to whole vectors
    std::vector<float> rows;  // one pair's row pass
    std::vector<float> sums;  // the saliency inside the valid area, rows padded
    long planeStride = 0;     // floats from one row of `plane` to the next
    long stride = 0;          // the same for `rows` and `sums`
    long nr = -1, nc = -1;    // the feature image size the layout is for
    long rowTaps = -1, colTaps = -1;
};

// The saliency image of `feats` under filter bank `w`, and the area of it that
// holds valid filter outputs: dlib::impl::apply_filters_to_fhog's result bit for bit.
// Banks dlib runs as whole (not separable) filters, and feature images whose
// planes differ in size or are smaller than the filters, go to dlib's own code.
// Throws std::invalid_argument when `feats` has not one plane per filter.
dlib::rectangle applyFhogFilters(const FhogFilterBank& w,
                                 const dlib::array<dlib::array2d<float>>& feats,
                                 dlib::array2d<float>& saliency, FhogFilterScratch& scratch);

// The variant applyFhogFilters uses (instruction_sets.h): the best the
// processor has, unless forceFhogInstructionSet chose another. Every variant
// gives the same bits; they differ only in speed.
InstructionSet selectedFhogInstructionSet();

// For tests and benchmarks: makes applyFhogFilters use `set` from now on.
// Returns false, changing nothing, when the processor lacks it.
bool forceFhogInstructionSet(InstructionSet set);
