/*
 * Copies a shape model between dlib's nested vectors and one flat block of bytes, in both
 * directions. Tag types and an explicitly instantiated template yield pointers to the predictor's
 * private members, which both functions use to reach its arrays. shapeTreesBytes takes the counts
 * from the first level and tree, has shapeTreesLayout place the sections, then checks the other
 * levels and trees against those counts while it writes. dlibShapePredictor walks the same order
 * back and relies on a view that is already valid.
 */
#include "shape_trees_dlib.h"

#include <cstring>
#include <vector>

#include <dlib/image_processing.h>

namespace {

// The shape predictor's members are private and dlib offers no way to read
// or fill them but its own serialization. An explicit instantiation may name
// private members (the language exempts it from access checks): the
// templates below hand out member pointers to the four arrays.
template<typename Tag, typename Tag::type Member> struct Expose {
    // Defined inside the template, this function comes into being when the template is
    // instantiated, and the tag argument lets calls find it by argument-dependent lookup.
    friend typename Tag::type member(Tag) { return Member; }
};
// Each tag pairs the exact type of one private member with the declaration of the function that
// returns its pointer. If dlib changed the member's type, the instantiation below would no longer
// compile.
struct InitialShape {
    using type = dlib::matrix<float, 0, 1> dlib::shape_predictor::*;
    friend type member(InitialShape);
};
struct Forests {
    using type = std::vector<std::vector<dlib::impl::regression_tree>> dlib::shape_predictor::*;
    friend type member(Forests);
};
struct AnchorIdx {
    using type = std::vector<std::vector<unsigned long>> dlib::shape_predictor::*;
    friend type member(AnchorIdx);
};
struct Deltas {
    using type = std::vector<std::vector<dlib::vector<float, 2>>> dlib::shape_predictor::*;
    friend type member(Deltas);
};
// These instantiations define the four member() functions; without them the calls below would have
// a declaration but no definition.
template struct Expose<InitialShape, &dlib::shape_predictor::initial_shape>;
template struct Expose<Forests, &dlib::shape_predictor::forests>;
template struct Expose<AnchorIdx, &dlib::shape_predictor::anchor_idx>;
template struct Expose<Deltas, &dlib::shape_predictor::deltas>;

} // namespace

// On failure `why` is set, and `bytes` may already be partly filled, so it is of use only after
// true.
bool shapeTreesBytes(const dlib::shape_predictor& sp, std::string& bytes, std::string& why)
{
    const auto& initial = sp.*member(InitialShape {});
    const auto& forests = sp.*member(Forests {});
    const auto& anchors = sp.*member(AnchorIdx {});
    const auto& deltas = sp.*member(Deltas {});
    ShapeTreesHead h {};
    h.parts = std::uint32_t(initial.size() / 2);
    h.cascades = std::uint32_t(forests.size());
    // Empty vectors give a count of 0 here instead of being indexed; shapeTreesLayout then refuses
    // the head, since it wants at least one level, tree and pixel.
    h.trees = forests.empty() ? 0 : std::uint32_t(forests[0].size());
    h.splits = h.trees == 0 ? 0 : std::uint32_t(forests[0][0].splits.size());
    h.features = anchors.empty() ? 0 : std::uint32_t(anchors[0].size());
    if (initial.size() % 2 != 0 || !shapeTreesLayout(h) || anchors.size() != forests.size() ||
        deltas.size() != forests.size()) {
        why = "the model's sizes do not fit a plain layout";
        return false;
    }
    // Zero filling gives the padding between sections a fixed value, so equal models give equal
    // bytes. For 68 points the 72-byte head is followed by 136 floats (544 bytes), which puts the
    // splits at 616.
    bytes.assign(h.bytes, '\0');
    char* base = &bytes[0];
    std::memcpy(base, &h, sizeof h);
    std::memcpy(base + h.initialAt, &initial(0), initial.size() * sizeof(float));
    TreeSplit* split = reinterpret_cast<TreeSplit*>(base + h.splitAt);
    float* leaf = reinterpret_cast<float*>(base + h.leafAt);
    std::uint32_t* anchor = reinterpret_cast<std::uint32_t*>(base + h.anchorAt);
    float* delta = reinterpret_cast<float*>(base + h.deltaAt);
    // The write pointers run on through all levels without being reset. They stay inside their
    // sections only because each size is compared with the head before the data it governs is
    // written.
    for (size_t c = 0; c < forests.size(); ++c) {
        if (forests[c].size() != h.trees || anchors[c].size() != h.features ||
            deltas[c].size() != h.features) {
            why = "the levels of the cascade differ in size";
            return false;
        }
        for (const dlib::impl::regression_tree& tree : forests[c]) {
            if (tree.splits.size() != h.splits || tree.leaf_values.size() != h.splits + 1) {
                why = "the trees differ in depth";
                return false;
            }
            for (const dlib::impl::split_feature& s : tree.splits) {
                // Compared before the cast to 32 bits, so that an oversized index cannot be cut
                // down to one that looks valid.
                if (s.idx1 >= h.features || s.idx2 >= h.features) {
                    why = "a split names a pixel that does not exist";
                    return false;
                }
                *split++ = TreeSplit {std::uint32_t(s.idx1), std::uint32_t(s.idx2), s.thresh};
            }
            for (const dlib::matrix<float, 0, 1>& values : tree.leaf_values) {
                // A leaf takes one x and one y per point. With 68 points and 15 splits a tree
                // fills 16 * 136 = 2176 floats.
                if (values.size() != initial.size()) {
                    why = "a leaf does not hold one move per point";
                    return false;
                }
                std::memcpy(leaf, &values(0), size_t(values.size()) * sizeof(float));
                leaf += values.size();
            }
        }
        for (size_t f = 0; f < h.features; ++f) {
            if (anchors[c][f] >= h.parts) {
                why = "a pixel hangs on a point that does not exist";
                return false;
            }
            *anchor++ = std::uint32_t(anchors[c][f]);
            *delta++ = deltas[c][f].x();
            *delta++ = deltas[c][f].y();
        }
    }
    return true;
}

// Everything is copied and the predictor's former arrays are replaced, so it does not depend on
// the storage of `t` afterwards.
void dlibShapePredictor(const ShapeTrees& t, dlib::shape_predictor& sp)
{
    auto& initial = sp.*member(InitialShape {});
    auto& forests = sp.*member(Forests {});
    auto& anchors = sp.*member(AnchorIdx {});
    auto& deltas = sp.*member(Deltas {});
    const size_t n = 2 * size_t(t.parts);
    // The matrix needs its size before &initial(0) can serve as the target of a raw copy; the
    // leaves below follow the same order.
    initial.set_size(long(n));
    std::memcpy(&initial(0), t.initial, n * sizeof(float));
    forests.assign(size_t(t.cascades), std::vector<dlib::impl::regression_tree>(size_t(t.trees)));
    anchors.assign(size_t(t.cascades), std::vector<unsigned long>(size_t(t.features)));
    deltas.assign(size_t(t.cascades), std::vector<dlib::vector<float, 2>>(size_t(t.features)));
    const TreeSplit* split = t.split;
    const float* leaf = t.leaf;
    for (size_t c = 0; c < size_t(t.cascades); ++c) {
        for (dlib::impl::regression_tree& tree : forests[c]) {
            tree.splits.resize(size_t(t.splits));
            for (dlib::impl::split_feature& s : tree.splits) {
                s.idx1 = split->idx1;
                s.idx2 = split->idx2;
                s.thresh = split->thresh;
                ++split;
            }
            tree.leaf_values.resize(size_t(t.splits) + 1);
            for (dlib::matrix<float, 0, 1>& values : tree.leaf_values) {
                values.set_size(long(n));
                std::memcpy(&values(0), leaf, n * sizeof(float));
                leaf += n;
            }
        }
        for (size_t f = 0; f < size_t(t.features); ++f) {
            // Pixels are addressed by index, unlike the running split and leaf pointers. With 500
            // pixels a level, pixel 3 of level 2 is anchor 1003 and its offset is floats 2006 and
            // 2007.
            anchors[c][f] = t.anchor[c * size_t(t.features) + f];
            const float* d = t.delta + 2 * (c * size_t(t.features) + f);
            deltas[c][f] = dlib::vector<float, 2>(d[0], d[1]);
        }
    }
}
