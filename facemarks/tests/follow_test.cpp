// Following a face that speaks, cuts and leaves: the followed box against
// the known points of clips made from the photograph, and the box and fit
// routines on their own.
#include <cmath>
#include <cstdio>
#include <sstream>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "clip_checks.h"
#include "face_follow.h"
#include "facemarks_options.h"

namespace {

constexpr int kSentence = 1;

// warp-photo into `dir`: the clip `name` and its known points `name`.tsv.
int warpPhoto(const ScratchDir& dir, const std::string& name, const std::string& options)
{
    return shell(std::string(WARP_PHOTO_BIN) + " --photo " + quoted(fixture("astronaut_face.png")) +
                 " --out " + quoted(dir.file(name)) + " --truth " +
                 quoted(dir.file(name + ".tsv")) + " " + options + " 2>&1");
}

// Per frame, the 72 known layout points in pixels.
std::vector<std::vector<Pixel>> readKnownPoints(const std::string& path)
{
    std::vector<std::vector<Pixel>> known;
    const std::vector<std::string> lines = splitLines(readText(path));
    for (size_t i = 1; i < lines.size(); ++i) {
        std::istringstream in(lines[i]);
        int frame;
        in >> frame;
        std::vector<Pixel> points(72);
        for (Pixel& p : points)
            in >> p.x >> p.y;
        if (in)
            known.push_back(points);
    }
    return known;
}

// Distances of the landmarks of frames first..last-1 from the known points,
// over the given layout points.
Accuracy knownAccuracy(const SentenceLayout& tree, const std::vector<std::vector<Pixel>>& known,
                       const std::vector<int>& indices, int first, int last, int width, int height)
{
    std::vector<double> distances;
    Accuracy a;
    for (int k = first; k < last; ++k) {
        const std::vector<Pixel> now = landmarkPixels(tree, kSentence, k, width, height);
        if (now.empty() || k >= static_cast<int>(known.size()))
            return a;
        for (int j : indices)
            distances.push_back(std::hypot(now[j].x - known[k][j].x, now[j].y - known[k][j].y));
        ++a.frames;
    }
    return accuracyOf(distances, a.frames);
}

std::vector<int> mouthAndJaw()
{
    std::vector<int> indices {6};
    for (int j = 13; j <= 30; ++j)
        indices.push_back(j);
    return indices;
}

int countRows(const std::vector<std::vector<std::string>>& rows, int column,
              const std::string& value)
{
    int n = 0;
    for (size_t r = 1; r < rows.size(); ++r)
        n += rows[r].size() > static_cast<size_t>(column) && rows[r][column] == value;
    return n;
}

// The followed points against the known points over frames first..last-1
// (all of them with landmarks), printed beside detection on every frame and
// no worse than it: median + 0.5 px, 95th percentile + 1 px at most.
void expectAsAccurateAsDetecting(const char* what, const SentenceLayout& followedTree,
                                 const SentenceLayout& referenceTree,
                                 const std::vector<std::vector<Pixel>>& known,
                                 const std::vector<int>& indices, int first, int last, int width,
                                 int height)
{
    const Accuracy followed =
        knownAccuracy(followedTree, known, indices, first, last, width, height);
    const Accuracy reference =
        knownAccuracy(referenceTree, known, indices, first, last, width, height);
    std::printf("%s against the known points: followed median %.2f px, 95th percentile %.2f px; "
                "detected in every frame %.2f, %.2f\n",
                what, followed.median, followed.p95, reference.median, reference.p95);
    EXPECT_EQ(followed.frames, last - first) << what;
    EXPECT_LE(followed.median, reference.median + 0.5) << what;
    EXPECT_LE(followed.p95, reference.p95 + 1.0) << what;
}

// The followed clip and the same clip with the detector run on every frame.
struct FollowedAndReference {
    RunResult followed, reference;
    SentenceLayout followedTree, referenceTree;
};

FollowedAndReference runBoth(const ScratchDir& dir, const std::string& clip)
{
    FollowedAndReference r;
    r.followed = runFacemarks(dir, "--root followed --sentence 1 --report followed.tsv " + clip);
    r.reference = runFacemarks(
        dir, "--root reference --sentence 1 --report reference.tsv --detect-every-frame " + clip);
    r.followedTree = {dir.file("followed")};
    r.referenceTree = {dir.file("reference")};
    return r;
}

// The mouth opens to twice its height and closes five times, the jaw drops,
// the lip corners spread and the brows rise, while the face moves: the
// followed points are as close to the known points as the detector and the
// predictor run on every frame.
TEST(SpeakingFace, PointsAsGoodAsDetectingEveryFrame)
{
    ScratchDir dir;
    ASSERT_EQ(warpPhoto(dir, "speak.avi", "--frames 150"), 0);
    const FollowedAndReference run = runBoth(dir, "speak.avi");
    ASSERT_EQ(run.followed.status, 0) << run.followed.err;
    ASSERT_EQ(run.reference.status, 0) << run.reference.err;
    const auto known = readKnownPoints(dir.file("speak.avi.tsv"));
    ASSERT_EQ(known.size(), 150u);
    const auto rows = reportRows(dir.file("followed.tsv"));
    EXPECT_GE(countRows(rows, 1, "tracked"), 120) << "the face is followed, not re-detected";
    EXPECT_EQ(countRows(rows, 9, "1"), 0) << "no frame of a clear face is doubtful";

    const struct {
        const char* what;
        std::vector<int> indices;
    } groups[] = {{"the points FAPs read", fapLandmarks()}, {"mouth and jaw", mouthAndJaw()}};
    for (const auto& g : groups)
        expectAsAccurateAsDetecting(g.what, run.followedTree, run.referenceTree, known, g.indices,
                                    0, 150, 640, 360);
}

// Over 300 frames of repeated opening the followed box keeps the size of the
// detector's box: a box built from the lips and jaw grows with every opening.
TEST(SpeakingFace, BoxKeepsTheDetectorsSizeOverRepeatedOpenings)
{
    ScratchDir dir;
    ASSERT_EQ(warpPhoto(dir, "long.avi", "--frames 300 --openings 10 --amplitudes 24,10,5,0"), 0);
    const RunResult r = runFacemarks(dir, "--sentence 1 --report long.tsv long.avi");
    ASSERT_EQ(r.status, 0) << r.err;
    const auto rows = reportRows(dir.file("long.tsv"));
    ASSERT_EQ(rows.size(), 301u);
    ASSERT_EQ(rows[1][1], "detected");
    const double width = std::stod(rows[1][6]), height = std::stod(rows[1][7]);
    double widest = 1;
    for (size_t k = 1; k < rows.size(); ++k) {
        ASSERT_NE(rows[k][6], "") << "frame " << k - 1;
        EXPECT_NEAR(std::stod(rows[k][6]) / width, 1, 0.05) << "box width of frame " << k - 1;
        EXPECT_NEAR(std::stod(rows[k][7]) / height, 1, 0.05) << "box height of frame " << k - 1;
        widest = std::max(widest, std::stod(rows[k][10]));
    }
    // The jaw did drop: the points of the widest opening came from a wider box.
    EXPECT_GT(widest, 1.1);
}

// A cut to the same face elsewhere at 1.5 times the size, then a cut to a
// second face (the mirrored photograph): each is detected at once and then
// followed as accurately as detection in every frame follows it.
TEST(SpeakingFace, CutsAreDetectedAtOnceAndFollowedAsAccurately)
{
    ScratchDir dir;
    ASSERT_EQ(warpPhoto(dir, "cuts.avi",
                        "--frames 120 --size 720x528 --openings 4 --cut 40:150,40,1.5 "
                        "--cut 80:-150,0,1,mirror"),
              0);
    const FollowedAndReference run = runBoth(dir, "cuts.avi");
    ASSERT_EQ(run.followed.status, 0) << run.followed.err;
    ASSERT_EQ(run.reference.status, 0) << run.reference.err;
    const auto known = readKnownPoints(dir.file("cuts.avi.tsv"));
    ASSERT_EQ(known.size(), 120u);
    const auto rows = reportRows(dir.file("followed.tsv"));
    ASSERT_EQ(rows.size(), 121u);
    const struct {
        const char* what;
        int first, last;
    } shots[] = {{"before the cuts", 0, 40},
                 {"same face, moved and larger", 40, 80},
                 {"second face", 80, 120}};
    for (const auto& s : shots) {
        if (s.first > 0) {
            EXPECT_TRUE(rows[s.first + 1][1] == "detected" || rows[s.first + 2][1] == "detected")
                << s.what << ": frames " << s.first << ", " << s.first + 1 << " are "
                << rows[s.first + 1][1] << ", " << rows[s.first + 2][1];
        }
        expectAsAccurateAsDetecting(s.what, run.followedTree, run.referenceTree, known,
                                    fapLandmarks(), s.first, s.last, 720, 528);
    }
}

// A face that leaves the picture quickly and comes back: the frames without
// it are reported as such, doubtful, and counted in the summary.
TEST(FaceLeaving, FramesWithoutTheFaceAreKeptAndCounted)
{
    ScratchDir dir;
    ASSERT_EQ(movePhoto(dir, "leave.avi", "--frames 50 --amplitudes 480,10,5,0.06"), 0);
    const RunResult r = runFacemarks(dir, "--sentence 1 --report leave.tsv leave.avi");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<Affine> motion = readMotion(dir.file("leave.avi.tsv"));
    ASSERT_EQ(motion.size(), 50u);
    const auto rows = reportRows(dir.file("leave.tsv"));
    ASSERT_EQ(rows.size(), 51u);
    // Where the face is: the frame-0 landmarks' box moved by the known motion.
    const std::vector<Pixel> start =
        landmarkPixels(SentenceLayout {dir.path().string()}, kSentence, 0, 640, 360);
    ASSERT_EQ(start.size(), 72u);
    double x0 = 1e9, x1 = -1e9;
    for (const Pixel& p : start)
        x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
    int outside = 0, inside = 0;
    for (int k = 0; k < 50; ++k) {
        const Affine& m = motion[k];
        // The motion's turn and scale move x by a few pixels at most: the
        // face counts as out or in with a margin of 10 px.
        const double left = m[0] * x0 + m[2] - 10, right = m[0] * x1 + m[2] + 10;
        if (left > 640 || right < 0) {
            ++outside;
            EXPECT_EQ(rows[k + 1][1], "kept") << "frame " << k << ": the face is out";
            EXPECT_EQ(rows[k + 1][9], "1") << "frame " << k << " is doubtful";
        } else if (left >= 0 && right <= 640) {
            ++inside;
            EXPECT_NE(rows[k + 1][1], "kept") << "frame " << k << ": the face is in";
        }
    }
    EXPECT_GE(outside, 10);
    EXPECT_GE(inside, 10);
    const std::string counts = std::to_string(countRows(rows, 1, "kept")) + " without, " +
                               std::to_string(countRows(rows, 9, "1")) + " doubtful";
    EXPECT_NE(r.err.find(counts), std::string::npos) << counts << " in " << r.err;
}

// A face-shaped set of 68 points: an oval jaw, brows, nose, eyes and lips.
FacePoints sampleFace()
{
    FacePoints p;
    for (int i = 0; i <= 16; ++i) {
        const double a = 3.14159265358979 * i / 16;
        p.x[i] = 200 - 60 * std::cos(a);
        p.y[i] = 190 + 70 * std::sin(a);
    }
    for (int i = 17; i <= 26; ++i)
        p.x[i] = 150 + 11 * (i - 17), p.y[i] = 160 - (i == 19 || i == 24 ? 6 : 0);
    for (int i = 27; i <= 30; ++i)
        p.x[i] = 200, p.y[i] = 180 + 10 * (i - 27);
    for (int i = 31; i <= 35; ++i)
        p.x[i] = 188 + 6 * (i - 31), p.y[i] = 218;
    for (int i = 36; i <= 47; ++i)
        p.x[i] = (i < 42 ? 160 : 215) + 5 * ((i - 36) % 6), p.y[i] = 180 + ((i % 6) < 3 ? -3 : 3);
    for (int i = 48; i <= 67; ++i)
        p.x[i] = 175 + 2.5 * (i - 48), p.y[i] = 240 + (i % 2 ? 4 : -4);
    return p;
}

// The followed box is the detector's box carried by the steady points: a
// rigid motion of the face carries it along, a moving mouth and jaw do not.
TEST(FollowBox, SteadyPointsCarryTheDetectorsBox)
{
    const FacePoints face = sampleFace();
    const FaceBox detected {150, 140, 100, 104};
    const BoxAnchor anchor = anchorOn(detected, face);
    const double pi = 3.14159265358979;
    const struct {
        const char* what;
        double shiftX, shiftY, turnDegrees, scale, jawDrop;
    } cases[] = {
        {"still", 0, 0, 0, 1, 0},
        {"moved", 30, -12, 0, 1, 0},
        {"moved, turned and larger", -20, 15, 10, 1.3, 0},
        {"jaw dropped and lips spread", 0, 0, 0, 1, 25},
        {"all at once", 12, 7, -8, 0.8, 25},
    };
    for (const auto& c : cases) {
        const double ca = c.scale * std::cos(c.turnDegrees * pi / 180);
        const double sa = c.scale * std::sin(c.turnDegrees * pi / 180);
        const double ox = 200, oy = 200; // turned and scaled about this point
        auto carry = [&](double x, double y, double& u, double& v) {
            u = ox + c.shiftX + ca * (x - ox) - sa * (y - oy);
            v = oy + c.shiftY + sa * (x - ox) + ca * (y - oy);
        };
        FacePoints now;
        for (int i = 0; i < kFacePoints; ++i) {
            double x = face.x[i], y = face.y[i];
            // Speech moves the lower jaw and the lips, never the steady points.
            const bool lower = (i >= 2 && i <= 14) || i >= 48;
            if (lower) {
                y += c.jawDrop * (i >= 48 ? 1 : 0.5);
                x += (i >= 48 ? 0.3 : 0) * c.jawDrop * (face.x[i] > 200 ? 1 : -1);
            }
            carry(x, y, now.x[i], now.y[i]);
        }
        const FaceBox box = anchoredBox(anchor, now);
        double cx, cy;
        carry(detected.left + detected.width / 2, detected.top + detected.height / 2, cx, cy);
        EXPECT_NEAR(box.left + box.width / 2, cx, 1e-6) << c.what;
        EXPECT_NEAR(box.top + box.height / 2, cy, 1e-6) << c.what;
        EXPECT_NEAR(box.width, detected.width * c.scale, 1e-6) << c.what;
        EXPECT_NEAR(box.height, detected.height * c.scale, 1e-6) << c.what;
        // The face is longer by the jaw drop only, whatever its size.
        if (c.jawDrop > 0)
            EXPECT_GT(faceLength(now), anchor.length * 1.05) << c.what;
        else
            EXPECT_NEAR(faceLength(now), anchor.length, 1e-9) << c.what;
    }
}

// Two sets of points give the same face unless a tenth of the points or
// more moved: a mouth the predictor placed elsewhere counts, one stray point
// or a pixel of rounding does not, and the face's size changes nothing.
TEST(FollowBox, PointsApartSeesAMovedMouthNotAStrayPoint)
{
    const FacePoints face = sampleFace();
    const double spread = [&] {
        double cx = 0, cy = 0;
        for (int i : kSteadyIndex)
            cx += face.x[i] / kSteadyPoints, cy += face.y[i] / kSteadyPoints;
        double s = 0;
        for (int i : kSteadyIndex)
            s += (face.x[i] - cx) * (face.x[i] - cx) + (face.y[i] - cy) * (face.y[i] - cy);
        return std::sqrt(s / kSteadyPoints);
    }();
    const FollowSettings settings;
    const struct {
        const char* what;
        int first, last; // points first..last-1 moved down
        double by;       // pixels
        double scale;    // both sets scaled about the origin
        bool same;
    } cases[] = {
        {"the same points", 0, 0, 0, 1, true},
        {"every point a pixel off", 0, 68, 1, 1, true},
        {"one stray point far off", 8, 9, 40, 1, true},
        {"six points far off", 48, 54, 40, 1, true},
        {"the mouth on the chin", 48, 68, 30, 1, false},
        {"the mouth on the chin, the face twice as large", 48, 68, 60, 2, false},
        {"the jaw line a little lower", 0, 17, 0.1 * spread, 1, true},
    };
    for (const auto& c : cases) {
        FacePoints a = face, b = face;
        for (int i = 0; i < kFacePoints; ++i) {
            a.x[i] *= c.scale, a.y[i] *= c.scale, b.x[i] *= c.scale, b.y[i] *= c.scale;
            if (i >= c.first && i < c.last)
                b.y[i] += c.by;
        }
        const double apart = pointsApart(b, a);
        EXPECT_EQ(apart <= settings.samePoints, c.same) << c.what << ": " << apart;
        EXPECT_NEAR(pointsApart(a, a), 0, 1e-12) << c.what;
    }
}

// A dropped jaw widens the box as much as it lengthens the face; a chin that
// lies lower while the lower lip stays (the predictor's chin wandering on a
// turned or drawn face) widens it only as far as the lip's drop explains.
TEST(FollowBox, OnlyALengtheningTheLowerLipExplainsWidensTheBox)
{
    const FacePoints face = sampleFace(); // nose bridge top to chin: 80 px
    const FaceBox box {150, 140, 100, 104};
    const BoxAnchor anchor = anchorOn(box, face);
    FollowSettings settings;
    const struct {
        const char* what;
        double chinDrop, lipDrop, scale, widening;
    } cases[] = {
        {"still", 0, 0, 1, 1},
        {"jaw dropped, the lip with it", 12, 12, 1, 92.0 / 80},
        {"the same on a face 1.3 times larger", 12, 12, 1.3, 92.0 / 80},
        {"jaw dropped far: at most 1.25", 40, 40, 1, 1.25},
        {"chin lower, lip still", 12, 0, 1, 1},
        {"chin lower than the lip explains", 12, 4, 1, 1 + 1.5 * 4 / 80},
        {"lip lower, chin still", 0, 12, 1, 1},
        {"a hair longer: below the widening step", 2, 2, 1, 1},
    };
    for (const auto& c : cases) {
        FacePoints now = face;
        now.y[8] += c.chinDrop;
        now.y[57] += c.lipDrop;
        for (int i = 0; i < kFacePoints; ++i) {
            now.x[i] = 200 + c.scale * (now.x[i] - 200);
            now.y[i] = 200 + c.scale * (now.y[i] - 200);
        }
        const FaceBox followed {200 + c.scale * (box.left - 200), 200 + c.scale * (box.top - 200),
                                c.scale * box.width, c.scale * box.height};
        const FaceBox wider = lengthenedBox(followed, anchor, now, settings);
        EXPECT_NEAR(wider.width / followed.width, c.widening, 0.003) << c.what;
        EXPECT_NEAR(wider.height / followed.height, c.widening, 0.003) << c.what;
        EXPECT_NEAR(wider.left + wider.width / 2, followed.left + followed.width / 2, 1e-9)
            << c.what;
        EXPECT_NEAR(wider.top + wider.height / 2, followed.top + followed.height / 2, 1e-9)
            << c.what;
    }
}

// A mouth the predictor placed on the chin: the inner upper lip much deeper
// below the nose than at the detection. Speech moves the lower lip and the
// jaw, the upper lip hardly, and a face's size changes nothing.
TEST(FollowBox, MouthOnTheChinIsTheUpperLipFarBelowItsPlace)
{
    const FacePoints face = sampleFace(); // upper inner lip 18 px below the nose bottom
    const BoxAnchor anchor = anchorOn(FaceBox {150, 140, 100, 104}, face);
    const FollowSettings settings;
    const struct {
        const char* what;
        double mouthDown, jawDrop, scale;
        bool onChin;
    } cases[] = {
        {"still", 0, 0, 1, false},
        {"mouth wide open: lower lip and jaw down", 0, 25, 1, false},
        {"the same face 1.4 times larger", 0, 0, 1.4, false},
        {"whole mouth 6 px lower (1.33 times as deep)", 6, 0, 1, false},
        {"whole mouth 12 px lower (1.67 times as deep)", 12, 0, 1, true},
        {"the same on a face 0.7 times as large", 12, 0, 0.7, true},
    };
    for (const auto& c : cases) {
        FacePoints now = face;
        for (int i = 48; i < kFacePoints; ++i) {
            now.y[i] += c.mouthDown;
            const bool lower = (i >= 55 && i <= 59) || (i >= 65 && i <= 67);
            if (lower)
                now.y[i] += c.jawDrop;
        }
        for (int i = 5; i <= 11; ++i)
            now.y[i] += c.jawDrop;
        for (int i = 0; i < kFacePoints; ++i) {
            now.x[i] = 200 + c.scale * (now.x[i] - 200);
            now.y[i] = 200 + c.scale * (now.y[i] - 200);
        }
        EXPECT_EQ(mouthOnChin(now, anchor, settings), c.onChin)
            << c.what << ": upper lip " << upperLipDepth(now) / anchor.upperLip << " times as deep";
    }
}

// The fit: high on the face the detector found, at or near the floor where
// the box holds no face; the thresholds sit between.
TEST(FitScore, FaceAboveTheDoubtLineNoFaceBelowTheFailLine)
{
    FaceModel model;
    std::string error;
    ASSERT_TRUE(model.load(kDefaultModel, error)) << error;
    const cv::Mat photo = cv::imread(fixture("astronaut_face.png"), cv::IMREAD_GRAYSCALE);
    ASSERT_FALSE(photo.empty());
    cv::Mat frame(360, 640, CV_8U, cv::Scalar(116)), grey = frame.clone();
    photo.copyTo(frame(cv::Rect(200, 55, photo.cols, photo.rows)));
    std::vector<FaceDetection> faces;
    model.detect(frame, cv::Rect(0, 0, frame.cols, frame.rows), 1.0, faces);
    ASSERT_EQ(faces.size(), 1u);
    const FaceBox face = faces[0].box;
    const FollowSettings settings;
    const double cx = face.left + face.width / 2, cy = face.top + face.height / 2;
    const struct {
        const char* what;
        const cv::Mat* image;
        FaceBox box;
        bool holdsFace;
    } cases[] = {
        {"the detector's box", &frame, face, true},
        {"the box a tenth larger",
         &frame,
         {cx - face.width * 0.55, cy - face.height * 0.55, face.width * 1.1, face.height * 1.1},
         true},
        {"the same box on a plain frame", &grey, face, false},
        {"a box three times as large",
         &frame,
         {cx - face.width * 1.5, cy - face.height * 1.5, face.width * 3, face.height * 3},
         false},
        {"a box squeezed to 4 pixels", &frame, {cx - 2, cy + face.height / 2, 4, 4}, false},
        {"a box on the background", &frame, {20, 20, face.width, face.height}, false},
        {"a box outside the frame", &frame, {700, 20, face.width, face.height}, false},
    };
    for (const auto& c : cases) {
        const double fit = model.checkBox(*c.image, c.box).fit;
        std::printf("fit, %s: %.3f\n", c.what, fit);
        if (c.holdsFace)
            EXPECT_GT(fit, settings.doubtFit) << c.what;
        else
            EXPECT_LT(fit, settings.failFit) << c.what;
    }
}

} // namespace
