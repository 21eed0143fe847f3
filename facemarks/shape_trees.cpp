#include "shape_trees.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include <immintrin.h>

#include <dlib/geometry.h>
#include <dlib/image_processing/shape_predictor.h>
#include <dlib/matrix.h>

#include "instruction_sets.h"

namespace {

// a*b, or false when it does not fit.
bool times(std::uint64_t a, std::uint64_t b, std::uint64_t& out)
{
    return !__builtin_mul_overflow(a, b, &out);
}

std::uint64_t roundUp8(std::uint64_t n)
{
    return (n + 7) / 8 * 8;
}

// A level's chosen leaves added into the shape in tree order, element by
// element in float, as dlib adds them: each element's sum is its own, so
// elements may go in any grouping. kAhead: how many trees before its turn
// a leaf is asked into the nearest cache.
constexpr size_t kAhead = 8, kLine = 64 / sizeof(float);

void addLeavesPlain(float* shape, const float* const* leaves, size_t trees, size_t n)
{
    for (size_t t = 0; t < trees; ++t) {
        if (t + kAhead < trees)
            for (size_t k = 0; k < n; k += kLine)
                __builtin_prefetch(leaves[t + kAhead] + k);
        const float* leaf = leaves[t];
        for (size_t k = 0; k < n; ++k)
            shape[k] += leaf[k];
    }
}

// 64 elements at a time held in eight registers over all the trees,
// instead of being loaded and stored for every leaf; the elements after the
// last whole 64 (8 of the model's 136) leaf by leaf.
__attribute__((target("avx2"))) void addLeavesAvx2(float* shape, const float* const* leaves,
                                                   size_t trees, size_t n)
{
    size_t k0 = 0;
    for (; k0 + 64 <= n; k0 += 64) {
        __m256 a[8];
        for (size_t j = 0; j < 8; ++j)
            a[j] = _mm256_loadu_ps(shape + k0 + 8 * j);
        for (size_t t = 0; t < trees; ++t) {
            if (t + kAhead < trees)
                for (size_t k = 0; k < 64; k += kLine)
                    __builtin_prefetch(leaves[t + kAhead] + k0 + k);
            const float* leaf = leaves[t] + k0;
            for (size_t j = 0; j < 8; ++j)
                a[j] = _mm256_add_ps(a[j], _mm256_loadu_ps(leaf + 8 * j));
        }
        for (size_t j = 0; j < 8; ++j)
            _mm256_storeu_ps(shape + k0 + 8 * j, a[j]);
    }
    for (size_t t = 0; t < trees; ++t)
        for (size_t k = k0; k < n; ++k)
            shape[k] += leaves[t][k];
}

InstructionSetChoice& leafChoice()
{
    static InstructionSetChoice chosen(bestInstructionSet());
    return chosen;
}

void addLeaves(float* shape, const float* const* leaves, size_t trees, size_t n)
{
    if (leafChoice().selected() == InstructionSet::sse2)
        addLeavesPlain(shape, leaves, trees, n);
    else
        addLeavesAvx2(shape, leaves, trees, n);
}

} // namespace

struct ShapeScratch::Arrays {
    std::vector<dlib::vector<float, 2>> from, to;
    std::vector<float> features;
    std::vector<const float*> leaves; // the leaf each tree of a level chose
};

ShapeScratch::ShapeScratch()
    : arrays(new Arrays)
{
}

ShapeScratch::~ShapeScratch() = default;

bool shapeTreesLayout(ShapeTreesHead& h)
{
    // The layout's count fields are 32 bits; a head that is not damaged
    // describes a model far below these bounds (Debian's: 68 points, 15
    // levels of 500 trees of 15 splits, 500 pixels a level).
    if (h.parts < 1 || h.parts > 100000 || h.cascades < 1 || h.trees < 1 || h.features < 1 ||
        h.splits > 1000000)
        return false;
    std::uint64_t trees, splits, leaves, leafFloats, features;
    if (!times(h.cascades, h.trees, trees) || !times(trees, h.splits, splits) ||
        !times(trees, std::uint64_t(h.splits) + 1, leaves) ||
        !times(leaves, 2 * std::uint64_t(h.parts), leafFloats) ||
        !times(h.cascades, h.features, features))
        return false;
    // Every product below stays far from overflow once the counts above are
    // bounded by the 1 TiB cap.
    const std::uint64_t cap = std::uint64_t(1) << 40;
    if (splits > cap || leafFloats > cap || features > cap)
        return false;
    std::uint64_t at = roundUp8(sizeof(ShapeTreesHead));
    h.initialAt = at;
    at = roundUp8(at + 2 * std::uint64_t(h.parts) * sizeof(float));
    h.splitAt = at;
    at = roundUp8(at + splits * sizeof(TreeSplit));
    h.leafAt = at;
    at = roundUp8(at + leafFloats * sizeof(float));
    h.anchorAt = at;
    at = roundUp8(at + features * sizeof(std::uint32_t));
    h.deltaAt = at;
    at = roundUp8(at + features * 2 * sizeof(float));
    h.bytes = at;
    return true;
}

bool viewShapeTrees(const char* data, size_t size, ShapeTrees& trees, std::string& why)
{
    ShapeTreesHead h {};
    if (size < sizeof h || reinterpret_cast<std::uintptr_t>(data) % 8 != 0) {
        why = "too short";
        return false;
    }
    std::memcpy(&h, data, sizeof h);
    ShapeTreesHead expected = h;
    if (!shapeTreesLayout(expected) || expected.initialAt != h.initialAt ||
        expected.splitAt != h.splitAt || expected.leafAt != h.leafAt ||
        expected.anchorAt != h.anchorAt || expected.deltaAt != h.deltaAt ||
        expected.bytes != h.bytes || h.bytes != size) {
        why = "sizes do not match";
        return false;
    }
    ShapeTrees t;
    t.parts = int(h.parts);
    t.cascades = int(h.cascades);
    t.trees = int(h.trees);
    t.splits = int(h.splits);
    t.features = int(h.features);
    t.initial = reinterpret_cast<const float*>(data + h.initialAt);
    t.split = reinterpret_cast<const TreeSplit*>(data + h.splitAt);
    t.leaf = reinterpret_cast<const float*>(data + h.leafAt);
    t.anchor = reinterpret_cast<const std::uint32_t*>(data + h.anchorAt);
    t.delta = reinterpret_cast<const float*>(data + h.deltaAt);
    // Every index is checked once here, so evaluation needs no checks.
    const size_t splitCount = size_t(h.cascades) * h.trees * h.splits;
    for (size_t i = 0; i < splitCount; ++i)
        if (t.split[i].idx1 >= h.features || t.split[i].idx2 >= h.features) {
            why = "a split names a pixel that does not exist";
            return false;
        }
    const size_t anchorCount = size_t(h.cascades) * h.features;
    for (size_t i = 0; i < anchorCount; ++i)
        if (t.anchor[i] >= h.parts) {
            why = "a pixel hangs on a point that does not exist";
            return false;
        }
    t.storage = trees.storage;
    trees = t;
    return true;
}

void predictShapeTrees(const ShapeTrees& m, const GrayView& image, const PixelBox& box,
                       ShapeScratch& scratch, float* shape, long* x, long* y)
{
    ShapeScratch::Arrays& s = *scratch.arrays;
    const size_t n = 2 * size_t(m.parts);
    s.from.resize(size_t(m.parts));
    s.to.resize(size_t(m.parts));
    s.features.resize(size_t(m.features));
    s.leaves.resize(size_t(m.trees));
    for (int i = 0; i < m.parts; ++i)
        s.from[size_t(i)] = dlib::vector<float, 2>(m.initial[2 * i], m.initial[2 * i + 1]);
    std::memcpy(shape, m.initial, n * sizeof(float));

    // The arithmetic below is dlib's own, expression for expression and type
    // for type (dlib/image_processing/shape_predictor.h): the same roundings
    // in the same order give the same bits.
    const dlib::rectangle rect(box.left, box.top, box.right, box.bottom);
    const dlib::point_transform_affine toImage = dlib::impl::unnormalizing_tform(rect);
    const dlib::rectangle area(0, 0, image.width - 1, image.height - 1);
    const size_t leafFloats = size_t(m.splits + 1) * n;
    for (int c = 0; c < m.cascades; ++c) {
        // How the shape has moved from the mean shape: a similarity
        // transform fitted to all points (identity for a single point).
        for (int i = 0; i < m.parts; ++i)
            s.to[size_t(i)] = dlib::vector<float, 2>(shape[2 * i], shape[2 * i + 1]);
        const dlib::matrix<float, 2, 2> tform =
            dlib::matrix_cast<float>((m.parts == 1 ? dlib::point_transform_affine()
                                                   : dlib::find_similarity_transform(s.from, s.to))
                                         .get_m());

        // The level's pixels, each hung on its point and carried along with
        // the shape; pixels outside the image read as 0.
        const std::uint32_t* anchor = m.anchor + size_t(c) * size_t(m.features);
        const float* delta = m.delta + size_t(c) * size_t(m.features) * 2;
        for (int f = 0; f < m.features; ++f) {
            const dlib::vector<float, 2> d(delta[2 * f], delta[2 * f + 1]);
            const size_t a = anchor[f];
            const dlib::point p =
                toImage(tform * d + dlib::vector<float, 2>(shape[2 * a], shape[2 * a + 1]));
            s.features[size_t(f)] =
                area.contains(p) ? image.pixels[size_t(p.y()) * image.step + size_t(p.x())] : 0;
        }

        // Each tree picks a leaf by its pixel differences. The choices
        // depend on the pixels only, so all are made first; the leaves
        // (65 MB for Debian's model, far beyond any cache) are then added in
        // tree order, element by element in float, as dlib adds them.
        // Memory is the cost: each leaf is asked for towards the outer cache
        // as soon as it is chosen, so that its fetch overlaps the walks of
        // the trees after it (a level's leaves, 270 KB, stay there), and again
        // a few trees ahead of its turn into the nearest one (shape-trees-bench
        // shows what the first request saves).
        const float* feature = s.features.data();
        const size_t split = size_t(m.splits);
        const size_t tree0 = size_t(c) * size_t(m.trees);
        for (size_t t = 0; t < size_t(m.trees); ++t) {
            const TreeSplit* node = m.split + (tree0 + t) * split;
            size_t i = 0;
            while (i < split)
                i = feature[node[i].idx1] - feature[node[i].idx2] > node[i].thresh ? 2 * i + 1
                                                                                   : 2 * i + 2;
            const float* leaf = m.leaf + (tree0 + t) * leafFloats + (i - split) * n;
            for (size_t k = 0; k < n; k += kLine)
                __builtin_prefetch(leaf + k, 0, 1);
            s.leaves[t] = leaf;
        }
        addLeaves(shape, s.leaves.data(), size_t(m.trees), n);
    }

    for (int i = 0; i < m.parts; ++i) {
        const dlib::point p = toImage(dlib::vector<float, 2>(shape[2 * i], shape[2 * i + 1]));
        x[i] = p.x();
        y[i] = p.y();
    }
}

InstructionSet selectedLeafInstructionSet()
{
    return leafChoice().selected();
}

bool forceLeafInstructionSet(InstructionSet set)
{
    return leafChoice().force(set);
}
