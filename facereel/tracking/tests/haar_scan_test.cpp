/*
 * Holds the Haar window scan to the candidates that OpenCV's own detector finds. Both sides are
 * read from the same cascade node, run over the same picture and size limits, and compared as
 * sorted lists before any grouping of neighbours. The pictures are photographs, drawn heads and
 * noise, and the cascades come from OpenCV's files or from XML text built here. That text is also
 * altered one detail at a time to check which cascades the reader refuses. The last tests cover
 * rejected arguments and the reuse of one scan's arrays across picture sizes.
 */
#include "haar_scan.h"

#include "drawn_face.h"
#include "talking_head.h"

#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>
#include <ostream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

namespace {

// The folder of the configured cascade, without a closing slash; the other cascade files are
// looked up relative to it.
const std::string kCascadeDir = [] {
    const std::string file = FACE_CASCADE_FILE;
    return file.substr(0, file.find_last_of('/'));
}();

// Tests use this to pass over cascade files that an OpenCV installation does not have.
bool exists(const std::string& path)
{
    return std::ifstream(path).good();
}

// A cascade read both ways: OpenCV's detector and the HaarCascade.
struct BothCascades {
    cv::CascadeClassifier detector;
    HaarCascade haar;
    // True once both readers have accepted the cascade, so a test that asserts it may use either
    // member.
    bool read = false;
};

bool readBoth(const cv::FileNode& node, BothCascades& both)
{
    // The detector goes first: if it refuses the node, the Haar reader is not run and haar stays
    // empty.
    both.read = both.detector.read(node) && readHaarCascade(node, both.haar);
    return both.read;
}

// Each file read once for all the tests.
BothCascades& cascadeFile(const std::string& path)
{
    // A std::map keeps its elements in place as it grows, so a reference handed out earlier stays
    // valid when another file is loaded.
    static std::map<std::string, BothCascades> loaded;
    const auto it = loaded.find(path);
    if (it != loaded.end())
        return it->second;
    // The entry exists before the file is opened. A file that cannot be opened or read is
    // therefore remembered with read = false and is not tried again.
    BothCascades& both = loaded[path];
    cv::FileStorage file(path, cv::FileStorage::READ);
    if (file.isOpened())
        readBoth(file.getFirstTopLevelNode(), both);
    return both;
}

std::vector<cv::Rect> sorted(std::vector<cv::Rect> v)
{
    // All four fields take part in the order, so two lists with the same rectangles, repeats
    // included, become identical vectors whatever order they were found in.
    std::sort(v.begin(), v.end(), [](const cv::Rect& a, const cv::Rect& b) {
        return std::tie(a.x, a.y, a.width, a.height) < std::tie(b.x, b.y, b.width, b.height);
    });
    return v;
}

struct SizeRange {
    int min, max; // square sides; max 0: none
};

// The program's three searches, the whole range, and two that end on one
// scale: a single window size, and one above every window the picture holds
// (the detector then scans the nearest).
const SizeRange kRanges[] = {{20, 29}, {30, 49}, {50, 0}, {0, 0}, {24, 24}, {400, 400}};

// The scan's candidates equal the detector's (as multisets) for every range
// and every instruction set. `found` counts the detector's candidates.
::testing::AssertionResult sameCandidates(BothCascades& both, const cv::Mat& picture,
                                          const std::vector<SizeRange>& ranges, size_t& found)
{
    // One scan object serves every range and instruction set here, so leftovers from one run would
    // show up as a mismatch in the next.
    HaarScan scan;
    const InstructionSet initial = selectedHaarInstructionSet();
    for (const SizeRange& r : ranges) {
        const cv::Size minSize(r.min, r.min), maxSize(r.max, r.max);
        std::vector<cv::Rect> expected, got;
        // Zero minimum neighbours switches off the detector's grouping and returns the raw
        // windows. Comparing grouped faces could hide a window that one side missed.
        both.detector.detectMultiScale(picture, expected, 1.1, 0, cv::CASCADE_DO_CANNY_PRUNING,
                                       minSize, maxSize);
        expected = sorted(expected);
        // Counted once per size range and added to the caller's total, so a caller can sum over
        // several pictures.
        found += expected.size();
        for (InstructionSet set : availableInstructionSets()) {
            forceHaarInstructionSet(set);
            scanHaarWindows(both.haar, scan, picture, 1.1, minSize, maxSize, got);
            // The choice of instruction set is global. Restoring it right after the scan means
            // that the early return below cannot leave a forced set behind for later tests.
            forceHaarInstructionSet(initial);
            if (sorted(got) != expected)
                return ::testing::AssertionFailure()
                       << instructionSetName(set) << ", sizes " << r.min << " to " << r.max << ": "
                       << got.size() << " candidates, the detector's " << expected.size();
        }
    }
    return ::testing::AssertionSuccess();
}

cv::Mat photo()
{
    // Read from disk once. The returned cv::Mat shares its pixels with this static image, so a
    // caller that drew into it would change the photograph for every later test.
    static const cv::Mat p = cv::imread(std::string(FIXTURE_DIR) + "/astronaut_face.png");
    return p;
}

// The photograph scaled and placed on a flat background (it may stick out).
cv::Mat placedPhoto(cv::Size frame, double scale, cv::Point at)
{
    cv::Mat out(frame, CV_8UC3, cv::Scalar(70, 90, 110)), scaled;
    cv::resize(photo(), scaled, cv::Size(), scale, scale, cv::INTER_AREA);
    // The part of the scaled photograph that lands in the frame. In a 331 x 257 frame with the
    // photograph at (150, 90), at most 181 columns and 167 rows remain.
    const cv::Rect inside = cv::Rect(at, scaled.size()) & cv::Rect(cv::Point(), frame);
    // Subtracting the position turns frame coordinates into photograph coordinates: frame pixel
    // (150, 90) takes photograph pixel (0, 0).
    scaled(inside - at).copyTo(out(inside));
    return out;
}

// A generated sentence's first frame, as make-sentence draws it.
cv::Mat sentenceFrame(cv::Size frame, unsigned seed)
{
    const HeadGeometry g = makeHeadGeometry(frame.width, frame.height);
    cv::RNG rng(seed);
    cv::Mat image;
    drawHead(g, headFrameAt(MotionScript::Talk, 0, 25), rng, image);
    return image;
}

cv::Mat noise(cv::Size size, double blur)
{
    cv::Mat n(size, CV_8UC1);
    // cv::randu draws from this shared generator. Setting its state makes the picture the same
    // whichever tests ran before.
    cv::theRNG().state = 12345;
    cv::randu(n, 0, 256);
    // An empty kernel size asks OpenCV to work the size out from sigma, which needs a positive
    // sigma; a blur of 0 therefore skips the call and keeps the raw noise.
    if (blur > 0)
        cv::GaussianBlur(n, n, cv::Size(), blur);
    return n;
}

cv::Mat grey(const cv::Mat& bgr)
{
    cv::Mat g;
    cv::cvtColor(bgr, g, cv::COLOR_BGR2GRAY);
    return g;
}

cv::Mat withAlpha(const cv::Mat& bgr)
{
    cv::Mat a;
    cv::cvtColor(bgr, a, cv::COLOR_BGR2BGRA);
    return a;
}

struct Picture {
    const char* name;
    // A function and not an image, so that a picture is built when its test runs and not when the
    // table is.
    cv::Mat (*make)();
    bool faces; // the detector must find candidates in it
};

// GoogleTest finds this overload by argument type and prints the name where it would otherwise
// dump the bytes of the record, pointers included.
void PrintTo(const Picture& p, std::ostream* os)
{
    *os << p.name;
}

// The entries vary what the scan has to handle before it looks at a window: one, three and four
// channels, odd widths and heights, and pictures close to the window's own size.
const Picture kPictures[] = {
    {"photo_640x360",
     [] {
         return placedPhoto({640, 360}, 1.0, {200, 60});
     },
     true},
    {"photo_larger_720x528",
     [] {
         return placedPhoto({720, 528}, 1.7, {150, 40});
     },
     true},
    {"photo_smaller_320x240",
     [] {
         return placedPhoto({320, 240}, 0.45, {30, 100});
     },
     true},
    {"photo_cut_at_the_corner",
     [] {
         return placedPhoto({331, 257}, 0.9, {150, 90});
     },
     true},
    {"photo_grey_odd_641x359",
     [] {
         return grey(placedPhoto({641, 359}, 1.2, {333, 51}));
     },
     true},
    {"photo_bgra",
     [] {
         return withAlpha(placedPhoto({300, 260}, 0.8, {40, 30}));
     },
     true},
    {"photo_alone", [] { return photo(); }, true},
    {"sentence_640x360",
     [] {
         return sentenceFrame({640, 360}, 1);
     },
     true},
    {"sentence_720x528",
     [] {
         return sentenceFrame({720, 528}, 5);
     },
     true},
    {"sentence_grey_320x240",
     [] {
         return grey(sentenceFrame({320, 240}, 9));
     },
     true},
    {"drawn_faces",
     [] {
         cv::Mat row;
         cv::hconcat(std::vector<cv::Mat> {drawFace({320, 240}, {160, 125}, {55, 75}, 1),
                                           drawFace({320, 240}, {100, 80}, {20, 26}, 3)},
                     row);
         return row;
     },
     true},
    {"noise",
     [] {
         return noise({320, 240}, 0);
     },
     false},
    {"blurred_noise",
     [] {
         return noise({400, 300}, 2.5);
     },
     false},
    {"flat", [] { return cv::Mat(360, 640, CV_8UC3, cv::Scalar(255, 255, 255)); }, false},
    {"smaller_than_the_window",
     [] {
         return noise({19, 30}, 0);
     },
     false},
    {"window_size",
     [] {
         return noise({20, 20}, 0);
     },
     false},
    {"odd_37x41",
     [] {
         return noise({37, 41}, 1);
     },
     false},
};

class HaarScanPictures : public ::testing::TestWithParam<Picture> { };

TEST_P(HaarScanPictures, SameCandidatesAsTheDetector)
{
    BothCascades& both = cascadeFile(FACE_CASCADE_FILE);
    ASSERT_TRUE(both.read);
    const Picture& p = GetParam();
    const cv::Mat picture = p.make();
    // imread reports a missing file with an empty image. Without this check the photograph used
    // alone could pass with two empty candidate lists.
    ASSERT_FALSE(picture.empty()) << p.name;
    size_t found = 0;
    EXPECT_TRUE(sameCandidates(both, picture, {std::begin(kRanges), std::end(kRanges)}, found))
        << p.name;
    // Two empty lists are equal as well, so pictures with a face must prove that the comparison
    // had something to compare.
    if (p.faces) {
        EXPECT_GT(found, 0u) << p.name << ": the picture must give candidates";
    }
}

INSTANTIATE_TEST_SUITE_P(Pictures, HaarScanPictures, ::testing::ValuesIn(kPictures),
                         [](const auto& info) { return std::string(info.param.name); });

// The other stump cascades OpenCV ships: other window sizes (24 x 24) and
// other features and stages.
TEST(HaarScan, OtherStumpCascades)
{
    for (const char* name : {"haarcascade_frontalface_default.xml", "haarcascade_eye.xml",
                             "haarcascade_profileface.xml", "haarcascade_frontalcatface.xml"}) {
        const std::string path = kCascadeDir + "/" + name;
        if (!exists(path))
            continue;
        BothCascades& both = cascadeFile(path);
        ASSERT_TRUE(both.read) << name;
        // The total covers both pictures, so one of them may give no candidate for a cascade as
        // long as the other does.
        size_t found = 0;
        for (const cv::Mat& picture :
             {placedPhoto({400, 300}, 1.0, {100, 30}), sentenceFrame({320, 240}, 2)}) {
            EXPECT_TRUE(sameCandidates(both, picture, {{20, 29}, {30, 49}, {50, 0}}, found))
                << name;
        }
        EXPECT_GT(found, 0u) << name;
    }
}

// A made-up cascade of an 8 x 8 window for what OpenCV's own cascades lack: a
// one-rectangle feature, a third rectangle of weight 0 (not added), stage
// thresholds many windows pass. `stages` and `features` are spliced in.
std::string madeUpCascade(const std::string& stages, const std::string& features,
                          const std::string& head = "<stageType>BOOST</stageType>"
                                                    "<featureType>HAAR</featureType>"
                                                    "<height>8</height><width>8</width>"
                                                    "<featureParams><maxCatCount>0</maxCatCount>"
                                                    "</featureParams>")
{
    return "<?xml version=\"1.0\"?><opencv_storage><cascade "
           "type_id=\"opencv-cascade-classifier\">" +
           head + "<stages>" + stages + "</stages><features>" + features +
           "</features></cascade></opencv_storage>";
}

std::string stump(int feature, const char* threshold, const char* left, const char* right)
{
    // A child index of zero or less names a leaf by its negated value: 0 is the first leaf and -1
    // the second. The numbers arrive as text so that the refused variants can find exactly the
    // same characters again.
    return std::string("<_><internalNodes>0 -1 ") + std::to_string(feature) + " " + threshold +
           "</internalNodes><leafValues>" + left + " " + right + "</leafValues></_>";
}

// The first stage adds -1 or 1 to 0.75 or -0.25. Of the four sums only -1.25 lies below the
// threshold of -0.5, so most combinations go on to the second stage. Feature 0 is used in both
// stages.
const std::string kStages =
    "<_><stageThreshold>-0.5</stageThreshold><weakClassifiers>" + stump(0, "0.2", "-1", "1") +
    stump(1, "-0.05", "0.75", "-0.25") + "</weakClassifiers></_>" +
    "<_><stageThreshold>0.1</stageThreshold><weakClassifiers>" + stump(2, "0.01", "-0.5", "0.5") +
    stump(3, "0.1", "0.3", "-0.3") + stump(0, "-0.3", "-0.125", "0.625") + "</weakClassifiers></_>";

// Each rectangle is x, y, width, height and weight. The last feature's first rectangle ends
// exactly on the window's edge (3 + 5 = 8 and 2 + 6 = 8). The last two features have no tilted
// entry, which has to be read as upright.
const std::string kFeatures =
    "<_><rects><_>1 1 4 3 1.</_></rects><tilted>0</tilted></_>"
    "<_><rects><_>0 0 8 6 -1.</_><_>0 2 8 2 3.</_><_>2 0 2 2 0.</_></rects><tilted>0</tilted></_>"
    "<_><rects><_>0 0 6 8 -1.</_><_>2 0 2 8 2.</_><_>4 4 2 2 1.5</_></rects></_>"
    "<_><rects><_>3 2 5 6 -0.5</_><_>3 2 2 3 1.</_></rects></_>";

cv::FileNode firstNode(cv::FileStorage& file, const std::string& text)
{
    // MEMORY makes OpenCV parse the string itself instead of taking it as a path. The node refers
    // to data held by the storage, so the caller owns the storage and must keep it alive while the
    // node is in use.
    file.open(text, cv::FileStorage::READ | cv::FileStorage::MEMORY);
    return file.getFirstTopLevelNode();
}

TEST(HaarScan, MadeUpCascade)
{
    cv::FileStorage file;
    BothCascades both;
    ASSERT_TRUE(readBoth(firstNode(file, madeUpCascade(kStages, kFeatures)), both));
    size_t found = 0;
    for (const cv::Mat& picture : {noise({200, 150}, 0.7), placedPhoto({240, 180}, 0.6, {40, 20}),
                                   grey(sentenceFrame({160, 120}, 3))}) {
        // The ranges start from this cascade's own window of 8 pixels, where the pictures hold the
        // most windows.
        EXPECT_TRUE(sameCandidates(both, picture, {{8, 0}, {0, 0}, {9, 19}, {20, 29}}, found));
    }
    EXPECT_GT(found, 100u) << "the made-up stages must let many windows through";
}

struct Refused {
    const char* name;
    // The whole cascade as XML text, parsed anew by its test.
    std::string text;
};

void PrintTo(const Refused& r, std::ostream* os)
{
    *os << r.name;
}

std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    const size_t at = text.find(from);
    // A pattern that no longer occurs would leave the valid cascade unchanged; reporting it here
    // points at the pattern and not at the reader. Only the first occurrence is replaced.
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// Each differs from the made-up cascade in one thing the scan does not
// mirror, or that the detector refuses or reads past.
std::vector<Refused> refusedCascades()
{
    const std::string ok = madeUpCascade(kStages, kFeatures);
    // The root's children are node 1 and leaf 1, and node 1 leads to leaves 0 and 2. That makes
    // two nodes and three leaves where a stump has one node and two leaves.
    const std::string depthTwo = "<_><internalNodes>1 -1 0 0.2 0 -2 1 0.1</internalNodes>"
                                 "<leafValues>-1 1 0.5</leafValues></_>";
    // Some variants sit just past a limit. The rectangle widened to 6 ends at 3 + 6 = 9 in a
    // window of 8, and feature 4 is one past the last of the features 0 to 3. The added rectangles
    // bring the last feature to four.
    return {
        {"tree_of_depth_two", replaced(ok, stump(3, "0.1", "0.3", "-0.3"), depthTwo)},
        {"lbp_features", replaced(ok, "<featureType>HAAR", "<featureType>LBP")},
        {"tilted_feature", replaced(ok, "<tilted>0</tilted>", "<tilted>1</tilted>")},
        {"rectangle_outside_the_window", replaced(ok, "3 2 5 6 -0.5", "3 2 6 6 -0.5")},
        {"negative_rectangle", replaced(ok, "1 1 4 3 1.", "1 1 -1 3 1.")},
        {"feature_out_of_range",
         replaced(ok, stump(2, "0.01", "-0.5", "0.5"), stump(4, "0.01", "-0.5", "0.5"))},
        {"four_rectangles", replaced(ok, "<_>3 2 5 6 -0.5</_>",
                                     "<_>3 2 5 6 -0.5</_><_>0 0 1 1 1.</_><_>0 0 2 2 1.</_>")},
        {"leaves_swapped", replaced(ok, "<internalNodes>0 -1 1", "<internalNodes>-1 0 1")},
        {"categories", replaced(ok, "<maxCatCount>0", "<maxCatCount>256")},
        {"window_below_three", replaced(ok, "<width>8</width>", "<width>2</width>")},
        {"no_stages", madeUpCascade("", kFeatures)},
        {"no_features", madeUpCascade(kStages, "")},
        {"old_format", "<?xml version=\"1.0\"?><opencv_storage><cascade "
                       "type_id=\"opencv-haar-classifier\"><size>8 8</size><stages><_><trees>"
                       "<_><_><feature><rects><_>1 1 4 3 1.</_></rects><tilted>0</tilted>"
                       "</feature><threshold>0.2</threshold><left_val>-1</left_val>"
                       "<right_val>1</right_val></_></_></trees><stage_threshold>-0.5"
                       "</stage_threshold><parent>-1</parent><next>-1</next></_></stages>"
                       "</cascade></opencv_storage>"},
    };
}

class HaarCascadeRefused : public ::testing::TestWithParam<Refused> { };

TEST_P(HaarCascadeRefused, IsNotRead)
{
    cv::FileStorage file;
    HaarCascade cascade;
    // Set to something other than the default so that the check below shows the reader resets the
    // window when it refuses.
    cascade.window = cv::Size(1, 1);
    EXPECT_FALSE(readHaarCascade(firstNode(file, GetParam().text), cascade));
    // A refusal may come after some stages or features have been read; none of them may remain.
    EXPECT_TRUE(cascade.stages.empty() && cascade.stumps.empty() && cascade.features.empty());
    EXPECT_EQ(cascade.window, cv::Size());
}

INSTANTIATE_TEST_SUITE_P(MadeUp, HaarCascadeRefused, ::testing::ValuesIn(refusedCascades()),
                         [](const auto& info) { return std::string(info.param.name); });

// OpenCV's own files: the tree cascades, LBP, tilted features and the old
// format are refused; the detector still reads all but the last.
TEST(HaarCascade, OpenCVFiles)
{
    struct File {
        std::string path;
        // What each reader is expected to answer: scanned for readHaarCascade, detectorReads for
        // OpenCV's classifier.
        bool scanned, detectorReads;
    };
    const std::string lbp = kCascadeDir + "/../lbpcascades/lbpcascade_frontalface.xml";
    const File files[] = {
        {FACE_CASCADE_FILE, true, true},
        {kCascadeDir + "/haarcascade_frontalface_alt2.xml", false, true},
        {kCascadeDir + "/haarcascade_eye_tree_eyeglasses.xml", false, true},
        {kCascadeDir + "/haarcascade_frontalcatface_extended.xml", false, true},
        {kCascadeDir + "/haarcascade_licence_plate_rus_16stages.xml", false, false},
        {lbp, false, true},
    };
    for (const File& f : files) {
        if (!exists(f.path))
            continue;
        cv::FileStorage file(f.path, cv::FileStorage::READ);
        ASSERT_TRUE(file.isOpened()) << f.path;
        HaarCascade cascade;
        cv::CascadeClassifier detector;
        // The two readers are checked independently here, unlike in readBoth, because a refused
        // cascade must still be tried on the detector.
        EXPECT_EQ(readHaarCascade(file.getFirstTopLevelNode(), cascade), f.scanned) << f.path;
        EXPECT_EQ(detector.read(file.getFirstTopLevelNode()), f.detectorReads) << f.path;
    }
}

TEST(HaarScan, RefusesWhatTheDetectorRefuses)
{
    BothCascades& both = cascadeFile(FACE_CASCADE_FILE);
    ASSERT_TRUE(both.read);
    HaarScan scan;
    // Starts with a rectangle in it, so the check for an empty list at the end fails unless a call
    // has cleared it.
    std::vector<cv::Rect> found {{1, 2, 3, 4}};
    const cv::Size none;
    // Each throwing call has one unacceptable argument: 16-bit pixels, two channels, a scale
    // factor of 1.0 that would never reach a larger window, and a cascade without stages.
    EXPECT_THROW(scanHaarWindows(both.haar, scan, cv::Mat(60, 60, CV_16UC1, cv::Scalar(9)), 1.1,
                                 none, none, found),
                 std::invalid_argument);
    EXPECT_THROW(scanHaarWindows(both.haar, scan, cv::Mat(60, 60, CV_8UC2, cv::Scalar(9)), 1.1,
                                 none, none, found),
                 std::invalid_argument);
    EXPECT_THROW(scanHaarWindows(both.haar, scan, noise({60, 60}, 0), 1.0, none, none, found),
                 std::invalid_argument);
    EXPECT_THROW(scanHaarWindows(HaarCascade {}, scan, noise({60, 60}, 0), 1.1, none, none, found),
                 std::invalid_argument);
    // An empty picture is smaller than the window: no candidates.
    scanHaarWindows(both.haar, scan, cv::Mat(), 1.1, none, none, found);
    EXPECT_TRUE(found.empty());
}

// A scan's arrays, kept from a picture, serve a smaller one and then a larger
// one: what an earlier picture left in them changes nothing.
TEST(HaarScan, KeptArraysServeEverySize)
{
    BothCascades& both = cascadeFile(FACE_CASCADE_FILE);
    ASSERT_TRUE(both.read);
    // Declared outside the loop on purpose: the arrays sized for 400 x 300 are reused for 240 x
    // 200 and then have to serve 720 x 528.
    HaarScan scan;
    for (const cv::Mat& p :
         {placedPhoto({400, 300}, 1.0, {100, 30}), placedPhoto({240, 200}, 0.7, {20, 10}),
          placedPhoto({720, 528}, 1.5, {300, 100})}) {
        std::vector<cv::Rect> expected, got;
        both.detector.detectMultiScale(p, expected, 1.1, 0, 0, cv::Size(20, 20));
        // The empty maximum size sets no upper limit, matching the detector call above, which
        // leaves that argument out.
        scanHaarWindows(both.haar, scan, p, 1.1, cv::Size(20, 20), cv::Size(), got);
        EXPECT_EQ(sorted(got), sorted(expected));
        EXPECT_FALSE(expected.empty());
    }
}

} // namespace
