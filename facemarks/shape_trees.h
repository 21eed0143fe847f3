#pragma once
// dlib's 68-point shape model as plain arrays, evaluated where they lie: in
// the memory-mapped model cache, or in memory when no cache can be written.
// Loading is a mapping and a check of the indexes, with no object per tree
// (dlib's own predictor holds about 120,000 small allocations); the points
// are dlib's own, bit for bit (see predictShapeTrees).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "instruction_sets.h"

// One split of a tree: go left when the feature pixels idx1 and idx2 differ
// by more than thresh.
struct TreeSplit {
    std::uint32_t idx1, idx2;
    float thresh;
};

// The head of the plain layout; each section starts at its offset from the
// start of the layout, a multiple of 8 bytes.
struct ShapeTreesHead {
    std::uint32_t parts;    // points of the shape (68)
    std::uint32_t cascades; // levels of the cascade
    std::uint32_t trees;    // trees per level
    std::uint32_t splits;   // splits per tree (leaves: one more)
    std::uint32_t features; // feature pixels per level
    std::uint32_t reserved;
    std::uint64_t initialAt; // float[2*parts]: the mean shape, x y x y ...
    std::uint64_t splitAt;   // TreeSplit[cascades][trees][splits]
    std::uint64_t leafAt;    // float[cascades][trees][splits + 1][2*parts]
    std::uint64_t anchorAt;  // uint32[cascades][features]: the point each pixel hangs on
    std::uint64_t deltaAt;   // float[cascades][features][2]: its offset from that point
    std::uint64_t bytes;     // the whole layout
};

// A view of the layout, and what keeps its bytes alive.
struct ShapeTrees {
    int parts = 0, cascades = 0, trees = 0, splits = 0, features = 0;
    const float* initial = nullptr;
    const TreeSplit* split = nullptr;
    const float* leaf = nullptr;
    const std::uint32_t* anchor = nullptr;
    const float* delta = nullptr;
    std::shared_ptr<const void> storage;
};

// Byte offsets of every section for a model of these sizes; false when the
// sizes are out of any sensible range (a damaged head).
bool shapeTreesLayout(ShapeTreesHead& head);

// Points `trees` at the layout in `data` (size bytes, 8-byte aligned) after
// checking the head, the sizes and every index, so that evaluation never
// reads outside. False with `why` otherwise.
bool viewShapeTrees(const char* data, size_t size, ShapeTrees& trees, std::string& why);

// A grey image: row y starts at pixels + y * step.
struct GrayView {
    const unsigned char* pixels = nullptr;
    long width = 0, height = 0;
    size_t step = 0;
};

// dlib's rectangle: corners included, so width = right - left + 1.
struct PixelBox {
    long left = 0, top = 0, right = 0, bottom = 0;
};

// Working arrays of one caller, grown on its first call and kept. Owned by
// the caller, not kept per thread: thread-local storage in the program's
// module would be dynamic TLS, which LeakSanitizer's exit-time scan of
// the sanitized build cannot always walk.
class ShapeScratch {
public:
    ShapeScratch();
    ~ShapeScratch();
    ShapeScratch(const ShapeScratch&) = delete;
    ShapeScratch& operator=(const ShapeScratch&) = delete;
    struct Arrays;
    std::unique_ptr<Arrays> arrays;
};

// The shape in `box`, as dlib::shape_predictor computes it: `shape` gets the
// final shape in box coordinates (2*parts floats, the box spanning 0..1),
// `x`/`y` the points in image pixels (parts each), rounded as dlib rounds.
// Its own arrays are `scratch`'s, reused from call to call; dlib's
// similarity fit, called once a level, allocates as it does in dlib's own
// predictor.
void predictShapeTrees(const ShapeTrees& trees, const GrayView& image, const PixelBox& box,
                       ShapeScratch& scratch, float* shape, long* x, long* y);

// The variant predictShapeTrees adds the chosen leaves with
// (instruction_sets.h): AVX2 where the processor has it (the shape held in
// registers over a level's trees, 64 elements at a time), plain loops
// otherwise, unless forceLeafInstructionSet chose. Every variant gives the
// same bits.
InstructionSet selectedLeafInstructionSet();

// For tests and benchmarks: makes predictShapeTrees use `set` (AVX-512 runs
// the AVX2 variant). Returns false, changing nothing, when the processor
// lacks it.
bool forceLeafInstructionSet(InstructionSet set);
