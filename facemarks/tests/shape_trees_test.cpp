// The plain-array predictor against dlib::shape_predictor: the same shape,
// float for float, and the same points on many boxes over a photograph and
// made-up frames, boxes partly or wholly outside the image, tiny and huge;
// and a damaged layout refused before anything is evaluated.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <sstream>

#include <dlib/image_processing.h>
#include <dlib/image_processing/frontal_face_detector.h>
#include <dlib/opencv/cv_image.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "model_cache.h"
#include "shape_trees.h"
#include "shape_trees_dlib.h"
#include "forced_instruction_set.h"

namespace fs = std::filesystem;

namespace {

const char* const MODEL = "/usr/share/dlib/shape_predictor_68_face_landmarks.dat";

// dlib's predictor as read by dlib, and the plain trees from a scratch cache
// (built on the first load, mapped on the second): loaded once for all tests.
struct Models {
    // A member named dlib does not hide the namespace: a name in front of :: is looked up among
    // namespaces and types alone, so dlib::matrix below still means the library.
    dlib::shape_predictor dlib;
    ShapeTrees mapped, inMemory;
    // dlib's own arrays, for the float oracle below.
    dlib::matrix<float, 0, 1> initial;
    // The outer index of these three arrays is the cascade step. Within a step, anchors gives for
    // each sampled pixel the shape point it hangs on, and deltas its offset from that point.
    std::vector<std::vector<dlib::impl::regression_tree>> forests;
    std::vector<std::vector<unsigned long>> anchors;
    std::vector<std::vector<dlib::vector<float, 2>>> deltas;
};

// The static is set up by whichever test calls first, and a failure while loading is reported
// there. The object is not freed, so the references handed out stay valid until the program ends.
// The checks inside are EXPECT because ASSERT needs a function that returns void.
const Models& models()
{
    static Models* m = [] {
        auto* m = new Models;
        dlib::deserialize(MODEL) >> m->dlib;
        // The process id keeps test runs going on at the same time out of each other's cache.
        const fs::path dir =
            fs::temp_directory_path() / ("shape-trees-test-" + std::to_string(::getpid()));
        ::setenv("XDG_CACHE_HOME", dir.c_str(), 1);
        std::string problem, error;
        // The scratch cache is still empty here, so this load has to build the trees. The same
        // call below then finds what this one left, so the order of the two decides which member
        // gets which kind.
        EXPECT_TRUE(loadShapeModel(MODEL, m->inMemory, problem, error)) << error;
        EXPECT_EQ(problem, "");
        EXPECT_TRUE(loadShapeModel(MODEL, m->mapped, problem, error)) << error;
        // On POSIX systems a mapping outlives the removal of its file's name, so the mapped trees
        // stay usable after the directory is gone.
        fs::remove_all(dir);
        // The oracle's arrays are dlib's own, read back through dlib's
        // serialization of the predictor.
        std::ostringstream out;
        dlib::serialize(m->dlib, out);
        std::istringstream in(out.str());
        // The reads must follow the order in which dlib writes the predictor: version, initial
        // shape, forests, anchors, deltas. The version is read only to step over it.
        int version = 0;
        dlib::deserialize(version, in);
        dlib::deserialize(m->initial, in);
        dlib::deserialize(m->forests, in);
        dlib::deserialize(m->anchors, in);
        dlib::deserialize(m->deltas, in);
        return m;
    }();
    return *m;
}

// dlib's shape_predictor::operator(), line for line, stopped before the
// final rounding to whole pixels: the float shape the points come from.
dlib::matrix<float, 0, 1> dlibShape(const Models& m, const cv::Mat& gray, const dlib::rectangle& r)
{
    // Wraps the pixels of gray without copying them, so gray must outlive img.
    const dlib::cv_image<unsigned char> img(gray);
    dlib::matrix<float, 0, 1> current_shape = m.initial;
    std::vector<float> feature_pixel_values;
    for (unsigned long iter = 0; iter < m.forests.size(); ++iter) {
        // The pixels are sampled once per cascade step, at places that follow the shape reached so
        // far. All trees of the step see these values, although each tree changes current_shape;
        // sampling again between trees would give another result.
        dlib::impl::extract_feature_pixel_values(img, r, current_shape, m.initial, m.anchors[iter],
                                                 m.deltas[iter], feature_pixel_values);
        // dlib's tree call insists on reporting which leaf it reached; the number is not used
        // here.
        unsigned long leaf_idx;
        for (unsigned long i = 0; i < m.forests[iter].size(); ++i)
            current_shape += m.forests[iter][i](feature_pixel_values, leaf_idx);
    }
    return current_shape;
}

// Compares the plain predictor with dlib on one box; the float shape bit
// for bit, then the points.
void expectDlibsShape(const ShapeTrees& trees, const cv::Mat& gray, const PixelBox& b,
                      const std::string& what)
{
    const Models& m = models();
    // Both rectangle types count the right and bottom edges as part of the box, so the four
    // numbers carry over unchanged.
    const dlib::rectangle r(b.left, b.top, b.right, b.bottom);
    const dlib::matrix<float, 0, 1> expected = dlibShape(m, gray, r);
    // The points come from dlib's own call and not from dlibShape, so the rounding is checked
    // against the library itself.
    const dlib::full_object_detection points = m.dlib(dlib::cv_image<unsigned char>(gray), r);
    float shape[2 * 68];
    long x[68], y[68];
    ShapeScratch scratch;
    predictShapeTrees(trees,
                      GrayView {gray.ptr<unsigned char>(), gray.cols, gray.rows, gray.step[0]}, b,
                      scratch, shape, x, y);
    // Guards the reads of expected(i) below. It leaves only this function; the calling test goes
    // on.
    ASSERT_EQ(expected.size(), 2 * 68) << what;
    int differ = 0;
    // Comparing bytes is stricter than ==: it tells 0.0 from -0.0, and it does not count two NaNs
    // of the same bits as different. Differences are counted so that a bad box gives one message
    // instead of up to 136.
    for (int i = 0; i < 2 * 68; ++i)
        differ += std::memcmp(&shape[i], &expected(i), sizeof(float)) != 0;
    EXPECT_EQ(differ, 0) << what << ": floats differ, first x " << shape[0] << " vs "
                         << expected(0);
    for (int i = 0; i < 68; ++i) {
        EXPECT_EQ(x[i], points.part(i).x()) << what << ", point " << i;
        EXPECT_EQ(y[i], points.part(i).y()) << what << ", point " << i;
    }
}

// A function that returns a value cannot use ASSERT, so a missing picture comes back as an empty
// Mat and the callers check again before using it.
cv::Mat astronaut()
{
    const cv::Mat gray = cv::imread(FIXTURE_DIR "/astronaut_face.png", cv::IMREAD_GRAYSCALE);
    EXPECT_FALSE(gray.empty());
    return gray;
}

PixelBox box(long left, long top, long width, long height)
{
    // The corners are inclusive: box(0, 0, 2, 2) gives {0, 0, 1, 1}, two pixels each way.
    return {left, top, left + width - 1, top + height - 1};
}

TEST(ShapeTrees, SameShapeAsDlibOnBoxesInsideOutsideTinyAndHuge)
{
    const cv::Mat gray = astronaut();
    ASSERT_TRUE(!gray.empty());
    const long w = gray.cols, h = gray.rows;
    dlib::frontal_face_detector detector = dlib::get_frontal_face_detector();
    const std::vector<dlib::rectangle> found = detector(dlib::cv_image<unsigned char>(gray));
    ASSERT_FALSE(found.empty());
    const dlib::rectangle f = found[0];
    // dlib's sizes are unsigned. Without the casts, -fw / 2 below would wrap to a huge number
    // instead of giving a negative left edge.
    const long fw = long(f.width()), fh = long(f.height());
    const struct {
        const char* what;
        PixelBox b;
    } cases[] = {
        {"the detector's box", {f.left(), f.top(), f.right(), f.bottom()}},
        {"shifted and grown", box(f.left() - 7, f.top() + 5, fw + 13, fh + 9)},
        {"hanging over the left edge", box(-fw / 2, f.top(), fw, fh)},
        {"hanging over the top edge", box(f.left(), -fh / 2, fw, fh)},
        {"hanging over the right and bottom", box(w - fw / 2, h - fh / 3, fw, fh)},
        {"wholly outside", box(w + 50, h + 50, fw, fh)},
        {"one pixel", box(f.left() + fw / 2, f.top() + fh / 2, 1, 1)},
        {"three pixels", box(f.left() + fw / 2, f.top() + fh / 2, 3, 3)},
        {"at the origin, tiny", box(0, 0, 2, 2)},
        {"the whole image", box(0, 0, w, h)},
        {"ten times the image", box(-4 * w, -4 * h, 10 * w, 10 * h)},
        {"tall and thin", box(f.left(), 0, fw / 4, h)},
        {"empty (right left of left)", {f.left(), f.top(), f.left() - 1, f.bottom()}},
    };
    for (const auto& c : cases) {
        expectDlibsShape(models().mapped, gray, c.b, c.what);
        expectDlibsShape(models().inMemory, gray, c.b, std::string(c.what) + " (in memory)");
    }
}

// The leaves added by each variant the processor has.
class ShapeTreesSets : public ForcedInstructionSet<forceLeafInstructionSet> {};

TEST_P(ShapeTreesSets, SameShapeAsDlibOnManyBoxesOverMadeUpFrames)
{
    // Frames the model was never meant for, so that the trees take unusual
    // paths: the photograph turned and shrunk, noise, a ramp, flat grey,
    // and a frame whose rows are padded (a step wider than the width).
    const cv::Mat photo = astronaut();
    ASSERT_TRUE(!photo.empty());
    std::vector<std::pair<std::string, cv::Mat>> frames;
    cv::Mat turned;
    // The part of the frame the shrunken photograph does not cover is filled with black,
    // warpAffine's default border.
    cv::warpAffine(
        photo, turned,
        cv::getRotationMatrix2D(cv::Point2f(photo.cols / 2.f, photo.rows / 2.f), 17, 0.7),
        photo.size());
    frames.emplace_back("turned photo", turned);
    cv::Mat noise(240, 320, CV_8UC1);
    // The upper bound is exclusive, so the values are 0 to 255.
    cv::randu(noise, 0, 256);
    frames.emplace_back("noise", noise);
    cv::Mat ramp(200, 300, CV_8UC1);
    // The ramp wraps at 256, which adds sharp edges to the slope: row 10, column 50 gives 30 + 250
    // = 280, stored as 24.
    for (int r = 0; r < ramp.rows; ++r)
        for (int c = 0; c < ramp.cols; ++c)
            ramp.at<unsigned char>(r, c) = static_cast<unsigned char>((r * 3 + c * 5) % 256);
    frames.emplace_back("ramp", ramp);
    // Two pixels inside this frame always differ by 0, so there the splits are decided by their
    // thresholds alone.
    frames.emplace_back("flat", cv::Mat(100, 150, CV_8UC1, cv::Scalar(128)));
    // The 37 extra columns are white. Code that took the width for the step would read them and
    // slide further off with each row.
    cv::Mat wide(photo.rows, photo.cols + 37, CV_8UC1, cv::Scalar(255));
    photo.copyTo(wide(cv::Rect(0, 0, photo.cols, photo.rows)));
    // The view shares wide's pixels and keeps them alive through OpenCV's reference count after
    // wide itself is gone.
    frames.emplace_back("padded rows", wide(cv::Rect(0, 0, photo.cols, photo.rows)));

    std::mt19937 random(20);
    for (const auto& [name, frame] : frames) {
        const int w = frame.cols, h = frame.rows;
        // Sides run from one pixel to twice the longer side of the frame, up to 640 for the
        // 320x240 noise.
        std::uniform_int_distribution<int> side(1, 2 * std::max(w, h));
        for (int k = 0; k < 40; ++k) {
            const int bw = side(random), bh = side(random);
            // At the extremes the box just misses the frame: a left edge of -bw puts the right
            // edge at -1, and a left edge of w starts one column past the last.
            std::uniform_int_distribution<int> x(-bw, w), y(-bh, h);
            const PixelBox b = box(x(random), y(random), bw, bh);
            expectDlibsShape(models().mapped, frame, b,
                             name + " box " + std::to_string(k) + " (" + std::to_string(b.left) +
                                 "," + std::to_string(b.top) + " " + std::to_string(bw) + "x" +
                                 std::to_string(bh) + ")");
            // Stops at the first bad box, as a broken variant would otherwise repeat its messages
            // for up to 200 boxes.
            if (HasFailure())
                return;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Every, ShapeTreesSets,
                         ::testing::Values(InstructionSet::sse2, InstructionSet::avx2),
                         instructionSetTestName);

TEST(ShapeTrees, LayoutHoldsDlibsArraysAndDamageIsRefused)
{
    // The arrays round-trip to a predictor that serializes to dlib's bytes.
    const Models& m = models();
    std::ostringstream expected, back;
    dlib::serialize(m.dlib, expected);
    dlib::shape_predictor rebuilt;
    dlibShapePredictor(m.mapped, rebuilt);
    dlib::serialize(rebuilt, back);
    // EXPECT_TRUE on the comparison keeps a mismatch from printing two whole binary models.
    EXPECT_TRUE(back.str() == expected.str());

    std::string bytes, why;
    ASSERT_TRUE(shapeTreesBytes(m.dlib, bytes, why)) << why;
    ShapeTreesHead head;
    // The undamaged head tells the cases where the arrays start and how long they are.
    std::memcpy(&head, bytes.data(), sizeof head);
    const struct {
        const char* what;
        void (*spoil)(std::string& bytes, const ShapeTreesHead& head);
    } cases[] = {
        {"cut short", [](std::string& b, const ShapeTreesHead&) { b.resize(b.size() - 8); }},
        {"shorter than the head", [](std::string& b, const ShapeTreesHead&) { b.resize(20); }},
        {"a count changed",
         [](std::string& b, const ShapeTreesHead&) {
             const std::uint32_t trees = 499;
             std::memcpy(&b[offsetof(ShapeTreesHead, trees)], &trees, sizeof trees);
         }},
        {"a huge count",
         [](std::string& b, const ShapeTreesHead&) {
             // The largest 32-bit count: sizes worked out from it in 32 bits would wrap round and
             // could look plausible.
             const std::uint32_t splits = 0xffffffffu;
             std::memcpy(&b[offsetof(ShapeTreesHead, splits)], &splits, sizeof splits);
         }},
        {"a split beyond the pixels",
         [](std::string& b, const ShapeTreesHead& h) {
             // Valid indices end at features - 1, so this is the smallest wrong one.
             const std::uint32_t idx = h.features;
             // The last split of all, so a check that stops early misses it. With 2 cascades of 3
             // trees of 15 splits it is number 89.
             const size_t last = size_t(h.cascades) * h.trees * h.splits - 1;
             std::memcpy(&b[h.splitAt + last * sizeof(TreeSplit)], &idx, sizeof idx);
         }},
        {"a pixel on a point beyond the shape",
         [](std::string& b, const ShapeTreesHead& h) {
             const std::uint32_t point = h.parts;
             std::memcpy(&b[h.anchorAt], &point, sizeof point);
         }},
    };
    for (const auto& c : cases) {
        // Each case spoils a fresh copy, so one damage cannot hide another.
        std::string spoiled = bytes;
        c.spoil(spoiled, head);
        ShapeTrees view;
        EXPECT_FALSE(viewShapeTrees(spoiled.data(), spoiled.size(), view, why)) << c.what;
        // A refused layout must also leave the view empty, not half filled.
        EXPECT_EQ(view.parts, 0) << c.what;
    }
    // The untouched bytes must pass, or the refusals above would prove nothing about the damage.
    ShapeTrees whole;
    EXPECT_TRUE(viewShapeTrees(bytes.data(), bytes.size(), whole, why)) << why;
    EXPECT_EQ(whole.parts, 68);
}

} // namespace
