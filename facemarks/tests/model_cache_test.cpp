// The model cache against dlib's own loading: the same model bit for bit
// (dlib's own serialization of both compared byte for byte), the same points
// on a photograph, a cache made stale by a changed model, a damaged cache,
// and a cache directory that cannot be written.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <dlib/image_processing.h>
#include <dlib/image_processing/frontal_face_detector.h>
#include <dlib/opencv/cv_image.h>

#include <opencv2/imgcodecs.hpp>

#include "face_model.h"
#include "model_cache.h"
#include "shape_trees_dlib.h"

namespace fs = std::filesystem;

namespace {

const char* const MODEL = "/usr/share/dlib/shape_predictor_68_face_landmarks.dat";

std::string serialized(const dlib::shape_predictor& sp)
{
    std::ostringstream out;
    dlib::serialize(sp, out);
    return out.str();
}

// The plain trees as dlib's serialization of a predictor holding them.
std::string serialized(const ShapeTrees& trees)
{
    dlib::shape_predictor sp;
    dlibShapePredictor(trees, sp);
    return serialized(sp);
}

// A scratch cache directory for each test: never the user's own cache.
class ModelCache : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = fs::temp_directory_path() /
               ("model-cache-test-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        ::setenv("XDG_CACHE_HOME", dir_.c_str(), 1);
    }
    void TearDown() override
    {
        fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(dir_);
    }
    fs::path dir_;
};

TEST_F(ModelCache, ShapeModelFromTheCacheIsDlibsOwnBitForBit)
{
    dlib::shape_predictor slow;
    dlib::deserialize(MODEL) >> slow;
    std::string notice, error;
    ShapeTrees first, second;
    ASSERT_TRUE(loadShapeModel(MODEL, first, notice, error)) << error;
    EXPECT_EQ(notice, "");
    ASSERT_EQ(std::distance(fs::directory_iterator(dir_ / "facereel-tools"), {}), 1);
    const fs::path cache = fs::directory_iterator(dir_ / "facereel-tools")->path();
    const auto written = fs::last_write_time(cache);
    ASSERT_TRUE(loadShapeModel(MODEL, second, notice, error)) << error; // from the cache
    EXPECT_EQ(notice, "");
    EXPECT_EQ(fs::last_write_time(cache), written) << "the cache was rebuilt, not used";
    const std::string expected = serialized(slow);
    EXPECT_TRUE(serialized(first) == expected);
    EXPECT_TRUE(serialized(second) == expected);

    // The whole model, detector included, finds the same points on a photograph.
    const cv::Mat gray = cv::imread(FIXTURE_DIR "/astronaut_face.png", cv::IMREAD_GRAYSCALE);
    ASSERT_FALSE(gray.empty());
    FaceModel model;
    ASSERT_TRUE(model.load(MODEL, error)) << error;
    EXPECT_EQ(model.notice(), "");
    std::vector<FaceDetection> faces;
    model.detect(gray, cv::Rect(0, 0, gray.cols, gray.rows), 1.0, faces);
    ASSERT_FALSE(faces.empty());
    FacePoints cached;
    model.predict(gray, faces[0].box, cached);
    dlib::frontal_face_detector detector = dlib::get_frontal_face_detector();
    dlib::cv_image<unsigned char> image(gray);
    const std::vector<dlib::rectangle> found = detector(image);
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(found[0].left(), long(faces[0].box.left));
    EXPECT_EQ(found[0].top(), long(faces[0].box.top));
    const long left = std::lrint(faces[0].box.left), top = std::lrint(faces[0].box.top);
    const dlib::full_object_detection shape =
        slow(image, dlib::rectangle(left, top, left + std::lrint(faces[0].box.width) - 1,
                                    top + std::lrint(faces[0].box.height) - 1));
    for (int i = 0; i < kFacePoints; ++i) {
        EXPECT_EQ(cached.x[i], shape.part(i).x()) << "point " << i;
        EXPECT_EQ(cached.y[i], shape.part(i).y()) << "point " << i;
    }
}

// The predictor and the check (and the detection's points) side by side on
// two threads give what the calls give one after the other: boxes about the face, off it and
// outside the frame, frame after frame, so that the hand-over between the
// threads happens many times, the detection's box guessed right, wrong or
// not at all; and a model that never used its second thread is destroyed
// cleanly.
TEST_F(ModelCache, PredictAndCheckIsPredictThenCheckBox)
{
    const cv::Mat photo = cv::imread(FIXTURE_DIR "/astronaut_face.png", cv::IMREAD_GRAYSCALE);
    ASSERT_FALSE(photo.empty());
    cv::Mat frame(360, 640, CV_8U, cv::Scalar(116));
    photo.copyTo(frame(cv::Rect(200, 55, photo.cols, photo.rows)));
    std::string error;
    FaceModel together, apart, unused;
    ASSERT_TRUE(together.load(MODEL, error)) << error;
    ASSERT_TRUE(apart.load(MODEL, error)) << error;
    ASSERT_TRUE(unused.load(MODEL, error)) << error;
    std::vector<FaceDetection> faces;
    apart.detect(frame, cv::Rect(0, 0, frame.cols, frame.rows), 1.0, faces);
    ASSERT_EQ(faces.size(), 1u);
    const FaceBox face = faces[0].box;
    int faceLike = 0, detections = 0;
    for (int k = 0; k < 60; ++k) {
        // The box walks about the face and grows and shrinks; every fifth
        // one lies off the face or partly outside the frame.
        const double grow = 1 + 0.3 * std::sin(k * 0.7);
        const double dx = (k % 5 == 4) ? 300 + 20 * k : 12 * std::cos(k * 1.3);
        const FaceBox box {face.left + dx - face.width * (grow - 1) / 2,
                           face.top + 9 * std::sin(k * 0.9) - face.height * (grow - 1) / 2,
                           face.width * grow, face.height * grow};
        FacePoints expected, found, expectedFace, face;
        apart.predict(frame, box, expected);
        const BoxCheck expectedCheck = apart.checkBox(frame, box);
        if (expectedCheck.detected)
            apart.predict(frame, expectedCheck.face.box, expectedFace);
        // Every other box asks the second thread for the detection's points;
        // of those, every other one comes with a guess at the detection's
        // box, right (every fourth box) or a few pixels off.
        bool predictedFace = true;
        const bool want = k % 2 == 0;
        FaceBox guess = expectedCheck.face.box;
        if (k % 8 == 6)
            guess.left += 3;
        const BoxCheck check = together.predictAndCheck(
            frame, box, found, [](const BoxCheck&, const void* w) { return *static_cast<const bool*>(w); },
            &want, &face, &predictedFace, false, {}, k % 4 == 0 || k % 8 == 6 ? &guess : nullptr);
        EXPECT_EQ(check.fit, expectedCheck.fit) << "box " << k;
        EXPECT_EQ(check.detected, expectedCheck.detected) << "box " << k;
        EXPECT_EQ(check.face.box.left, expectedCheck.face.box.left) << "box " << k;
        EXPECT_EQ(check.face.box.top, expectedCheck.face.box.top) << "box " << k;
        EXPECT_EQ(check.face.box.width, expectedCheck.face.box.width) << "box " << k;
        EXPECT_EQ(check.face.box.height, expectedCheck.face.box.height) << "box " << k;
        EXPECT_EQ(check.face.score, expectedCheck.face.score) << "box " << k;
        EXPECT_EQ(check.faceFit, expectedCheck.faceFit) << "box " << k;
        EXPECT_EQ(predictedFace, want && expectedCheck.detected) << "box " << k;
        for (int i = 0; i < kFacePoints; ++i) {
            ASSERT_EQ(found.x[i], expected.x[i]) << "box " << k << ", point " << i;
            ASSERT_EQ(found.y[i], expected.y[i]) << "box " << k << ", point " << i;
            if (predictedFace) {
                ASSERT_EQ(face.x[i], expectedFace.x[i]) << "box " << k << ", face point " << i;
                ASSERT_EQ(face.y[i], expectedFace.y[i]) << "box " << k << ", face point " << i;
            }
        }
        faceLike += expectedCheck.fit > kFitFloor;
        detections += expectedCheck.detected;
    }
    // Both kinds of box were met: faces found and none.
    EXPECT_GT(faceLike, 10);
    EXPECT_LT(faceLike, 60);
    EXPECT_GT(detections, 10);
}

TEST_F(ModelCache, DetectorBytesAreDlibsAndServedFromTheCache)
{
    std::string notice;
    const std::string expected = dlib::get_serialized_frontal_faces();
    EXPECT_TRUE(frontalFaceDetectorBytes(notice) == expected);
    EXPECT_EQ(notice, "");
    EXPECT_TRUE(frontalFaceDetectorBytes(notice) == expected);
    EXPECT_EQ(notice, "");
}

TEST_F(ModelCache, StaleOrDamagedCacheIsRebuilt)
{
    // A copy of the model whose bytes and time can be changed.
    const fs::path copy = dir_ / "model.dat";
    fs::copy_file(MODEL, copy);
    std::string notice, error;
    ShapeTrees sp;
    ASSERT_TRUE(loadShapeModel(copy, sp, notice, error)) << error;
    const std::string expected = serialized(sp);
    fs::path cache;
    for (const auto& e : fs::directory_iterator(dir_ / "facereel-tools"))
        cache = e.path();
    ASSERT_FALSE(cache.empty());

    struct Case {
        const char* what;
        void (*spoil)(const fs::path& model, const fs::path& cache);
    } cases[] = {
        {"model touched",
         [](const fs::path& m, const fs::path&) {
             fs::last_write_time(m, fs::last_write_time(m) + std::chrono::seconds(5));
         }},
        {"cache cut short",
         [](const fs::path&, const fs::path& c) { fs::resize_file(c, fs::file_size(c) / 2); }},
        {"cache header garbled",
         [](const fs::path&, const fs::path& c) {
             std::fstream f(c, std::ios::in | std::ios::out | std::ios::binary);
             f.seekp(0);
             f.write("XXXX", 4);
         }},
    };
    for (const Case& c : cases) {
        c.spoil(copy, cache);
        const auto spoiled = fs::last_write_time(cache);
        ShapeTrees again;
        ASSERT_TRUE(loadShapeModel(copy, again, notice, error)) << c.what << ": " << error;
        EXPECT_EQ(notice, "") << c.what;
        EXPECT_TRUE(serialized(again) == expected) << c.what;
        EXPECT_NE(fs::last_write_time(cache), spoiled) << c.what << ": cache not rewritten";
    }

    // A file that is no model is an error, cache or not.
    std::ofstream(dir_ / "junk.dat") << "not a model";
    ShapeTrees junk;
    EXPECT_FALSE(loadShapeModel((dir_ / "junk.dat").string(), junk, notice, error));
    EXPECT_NE(error.find("not a dlib shape predictor model"), std::string::npos) << error;
}

TEST_F(ModelCache, UnwritableCacheLoadsTheSlowWayAndSaysSoOnce)
{
    if (::geteuid() == 0) {
        // root writes anywhere: a file where the directory should be blocks it.
        std::ofstream(dir_ / "facereel-tools") << "";
    } else {
        fs::permissions(dir_, fs::perms::owner_write, fs::perm_options::remove);
    }
    FaceModel model;
    std::string error;
    ASSERT_TRUE(model.load(MODEL, error)) << error;
    EXPECT_NE(model.notice().find("loaded the slow way"), std::string::npos) << model.notice();
    EXPECT_EQ(model.notice().find('\n'), std::string::npos);
}

} // namespace
