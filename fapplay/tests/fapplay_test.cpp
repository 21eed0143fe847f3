// fapplay as a program: frames and sound of what it writes (read back with
// FFmpeg's libraries), the photo at rest, the rendered face found again by
// the landmark predictor, and its failure lines.
#include <cmath>
#include <filesystem>
#include <numeric>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include "audio_reader.h"
#include "av_writer.h"
#include "face_reconstruction.h"
#include "formats/fap_stream.h"
#include "formats/gesture_file.h"
#include "formats/landmark_file.h"
#include "head_track.h"
#include "media_log.h"
#include "media_summary.h"
#include "sentence_run.h"

namespace fs = std::filesystem;

namespace {

const bool quiet = (quietenMediaLibraries(), true);

RunResult runFapplay(const ScratchDir& dir, const std::string& args)
{
    RunResult r;
    r.status = shell("cd " + ::quoted(dir.path().string()) + " && " + FAPPLAY_BIN + " " + args +
                     " > run.out 2> run.err");
    r.out = readText(dir.file("run.out"));
    r.err = readText(dir.file("run.err"));
    return r;
}

// A sentence generated and measured: its FAP file is what fapplay replays.
void measuredSentence(const ScratchDir& dir, int frames, const std::string& motion)
{
    ASSERT_EQ(makeSentence(dir, 160, frames, motion, "--noise 0 --codec ffv1"), 0);
    ASSERT_EQ(runFacereel(dir, "160").status, 0);
}

// The photograph's 72 points, found by facemarks once for the whole suite.
class PhotoFace : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        tree_ = new ScratchDir;
        const int status =
            shell(std::string(FACEMARKS_BIN) + " --root " + ::quoted(tree_->path().string()) +
                  " --sentence 1 " + ::quoted(PHOTO_FIXTURE) + " 2> /dev/null");
        ASSERT_EQ(status, 0);
        points_ = landmarkPath(SentenceLayout {tree_->path().string()}, 1, 0);
    }
    static void TearDownTestSuite() { delete tree_; }

    // make-faps' speech (`speech`: its options) replayed on the photograph
    // into dir/face.mkv (`fapplayOptions` added), and facemarks' points of
    // every frame in dir/tree, sentence 1.
    static void renderSpeech(const ScratchDir& dir, const std::string& speech,
                             const std::string& fapplayOptions)
    {
        ASSERT_EQ(shell(std::string(MAKE_FAPS_BIN) + " " + speech + " --out " +
                        ::quoted(dir.file("talk.fap"))),
                  0);
        ASSERT_EQ(runFapplay(dir, "--fap talk.fap --face " + ::quoted(PHOTO_FIXTURE) +
                                      " --face-points " + ::quoted(points_) + " " + fapplayOptions +
                                      " --no-audio --out face.mkv")
                      .status,
                  0);
        ASSERT_EQ(shell(std::string(FACEMARKS_BIN) + " --root " + ::quoted(dir.file("tree")) +
                        " --sentence 1 " + ::quoted(dir.file("face.mkv")) + " 2> /dev/null"),
                  0);
    }

    static ScratchDir* tree_;
    static std::string points_;
};
ScratchDir* PhotoFace::tree_ = nullptr;
std::string PhotoFace::points_;

double correlation(const std::vector<double>& a, const std::vector<double>& b)
{
    const double ma = std::accumulate(a.begin(), a.end(), 0.0) / a.size();
    const double mb = std::accumulate(b.begin(), b.end(), 0.0) / b.size();
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        ab += (a[i] - ma) * (b[i] - mb);
        aa += (a[i] - ma) * (a[i] - ma);
        bb += (b[i] - mb) * (b[i] - mb);
    }
    return ab / std::sqrt(aa * bb);
}

std::vector<double> fapSeries(const FapStream& stream, int fap)
{
    std::vector<double> values;
    for (size_t k = 0; k < stream.frames.size(); ++k)
        values.push_back(fapChange(stream, static_cast<int>(k), fap));
    return values;
}

} // namespace

TEST(Fapplay, OneFramePerFapFrameAndSoundAsLongAsThePicture)
{
    ScratchDir dir;
    measuredSentence(dir, 50, "talk");
    // 1.5 s of sound for 2 s of pictures: the rest is silence.
    AudioClip clip;
    clip.sampleRate = 22050;
    clip.channels = 1;
    for (int i = 0; i < 33075; ++i)
        clip.samples.push_back(static_cast<float>(0.3 * std::sin(i * 0.05)));
    std::string error;
    ASSERT_TRUE(writeWavFile(dir.file("voice.wav"), clip, error)) << error;

    const RunResult r = runFapplay(dir, "--audio voice.wav --out talk.mp4 160");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("50 frames at 25.00 fps"), std::string::npos) << r.err;
    MediaSummary s;
    ASSERT_TRUE(summariseMedia(dir.file("talk.mp4"), s, error)) << error;
    EXPECT_EQ(s.videoFrames, 50);
    EXPECT_EQ(s.width, 320);
    EXPECT_EQ(s.height, 240);
    EXPECT_NEAR(s.frameRate, 25.0, 1e-6);
    EXPECT_EQ(s.sampleRate, 22050);
    EXPECT_GE(s.audioSamples, 44100);
    EXPECT_LE(s.audioSamples, 44100 + 1024);
    EXPECT_NEAR(s.audioStartSeconds, 0.0, 0.04);

    // Without --audio the sentence video's own track is used; this one has
    // none, so the file has no sound and the run says so.
    const RunResult silent = runFapplay(dir, "--out silent.avi 160");
    ASSERT_EQ(silent.status, 0) << silent.err;
    EXPECT_NE(silent.err.find("no sound track"), std::string::npos) << silent.err;
    ASSERT_TRUE(summariseMedia(dir.file("silent.avi"), s, error)) << error;
    EXPECT_EQ(s.videoFrames, 50);
    EXPECT_EQ(s.sampleRate, 0);
}

TEST_F(PhotoFace, FrameZeroIsThePhotoInsideTheFace)
{
    ScratchDir dir;
    measuredSentence(dir, 10, "talk");
    LandmarkSet face;
    ASSERT_TRUE(readLandmarkFile(points_, face).ok());
    const cv::Mat original = cv::imread(PHOTO_FIXTURE, cv::IMREAD_COLOR);

    // As given, and enlarged by --scale: the picture is the photo (resized
    // once, bicubic) and the neutral face leaves it as it is.
    const struct {
        const char* scale;
        double factor;
    } cases[] = {{"1", 1}, {"2", 2}, {"1.5", 1.5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("--scale ") + c.scale);
        const RunResult r = runFapplay(
            dir, "--face " + ::quoted(PHOTO_FIXTURE) + " --face-points " + ::quoted(points_) +
                     " --scale " + c.scale + " --no-audio --out face.mkv 160");
        ASSERT_EQ(r.status, 0) << r.err;

        cv::Mat photo = original;
        if (c.factor != 1)
            cv::resize(
                original, photo,
                cv::Size(cvRound(original.cols * c.factor), cvRound(original.rows * c.factor)), 0,
                0, cv::INTER_CUBIC);
        cv::VideoCapture video(dir.file("face.mkv"), cv::CAP_FFMPEG);
        cv::Mat frame;
        ASSERT_TRUE(video.read(frame));
        EXPECT_EQ(frame.cols, photo.cols & ~1);
        EXPECT_EQ(frame.rows, photo.rows & ~1);
        std::vector<cv::Point> points;
        for (const LandmarkPoint& p : face.point)
            points.push_back(cv::Point(cvRound(p.x * photo.cols), cvRound(p.y * photo.rows)));
        std::vector<cv::Point> hull;
        cv::convexHull(points, hull);
        cv::Mat inside = cv::Mat::zeros(frame.size(), CV_8U);
        cv::fillConvexPoly(inside, hull, cv::Scalar(255));

        cv::Mat grey, photoGrey, difference;
        cv::cvtColor(frame, grey, cv::COLOR_BGR2GRAY);
        cv::cvtColor(photo(cv::Rect(0, 0, frame.cols, frame.rows)), photoGrey, cv::COLOR_BGR2GRAY);
        cv::absdiff(grey, photoGrey, difference);
        EXPECT_LE(cv::mean(difference, inside)[0], 2.0);
    }
}

TEST_F(PhotoFace, RenderedMouthIsFoundAgainByThePredictor)
{
    // The FAP stream of a generated sentence whose mouth opens and closes
    // every 20 frames, replayed on the photograph, then measured again.
    ScratchDir dir;
    measuredSentence(dir, 60, "talk");
    ASSERT_EQ(runFapplay(dir, "--face " + ::quoted(PHOTO_FIXTURE) + " --face-points " +
                                  ::quoted(points_) + " --no-audio --out face.mkv 160")
                  .status,
              0);
    ScratchDir again;
    ASSERT_EQ(shell(std::string(FACEMARKS_BIN) + " --root " + ::quoted(again.path().string()) +
                    " --sentence 160 " + ::quoted(dir.file("face.mkv")) + " 2> /dev/null"),
              0);
    ASSERT_EQ(runFacereel(again, "160").status, 0);

    FapStream input, recovered;
    ASSERT_TRUE(readFapFile(fapFile(dir, 160), input).ok());
    ASSERT_TRUE(readFapFile(fapFile(again, 160), recovered).ok());
    ASSERT_EQ(recovered.frames.size(), input.frames.size());
    // The inner and outer lower lip middles: the mouth's opening, as the
    // input stream and as found again. (The generated head parts its lips
    // without moving its jaw; the predictor's shape model lowers the chin
    // with the lower lip, so the jaw is judged by the benchmark's streams,
    // which move both.)
    for (int fap : {5, 52}) {
        const double r = correlation(fapSeries(input, fap), fapSeries(recovered, fap));
        EXPECT_GE(r, 0.8) << "FAP " << fap;
    }
}

// The head motion facereel reported, carried from `from` through every line
// of the gesture file as facereel carries the landmarks: the largest distance
// the point was taken to move.
double farthestCarried(const std::string& gestureFile, cv::Point2d from, cv::Size frame)
{
    std::vector<GestureRecord> lines;
    EXPECT_TRUE(readGestureFile(gestureFile, lines).ok()) << gestureFile;
    double farthest = 0;
    for (const std::vector<PixelPoint>& p :
         trackHeadPoints({{from.x, from.y}}, lines, frame.width, frame.height))
        farthest = std::max(farthest, std::hypot(p[0].x - from.x, p[0].y - from.y));
    return farthest;
}

TEST_F(PhotoFace, SteadyMotionKeepsAFastMouthOutOfTheHeadMotion)
{
    // Speech at 4 syllables a second, wide open vowels, on a head that never
    // moves: the default tracking takes the mouth and jaw for head motion,
    // --steady-motion measures it where speech leaves the face still.
    ScratchDir dir;
    ASSERT_NO_FATAL_FAILURE(renderSpeech(dir, "--frames 40 --seed 1 --syllable-rate 4", ""));
    ASSERT_EQ(runFacereel(dir, "--root tree --gesture-file default.dat 1").status, 0);
    ASSERT_EQ(runFacereel(dir, "--root tree --gesture-file steady.dat --steady-motion 1").status,
              0);

    const cv::Mat photo = cv::imread(PHOTO_FIXTURE, cv::IMREAD_COLOR);
    const cv::Size frame(photo.cols & ~1, photo.rows & ~1);
    LandmarkSet first;
    ASSERT_TRUE(
        readLandmarkFile(landmarkPath(SentenceLayout {dir.file("tree")}, 1, 0), first).ok());
    const cv::Point2d chin(first.point[6].x * frame.width, first.point[6].y * frame.height);
    const double byDefault = farthestCarried(dir.file("default.dat"), chin, frame);
    const double steady = farthestCarried(dir.file("steady.dat"), chin, frame);
    // Measured: 9.3 px by default, 0.26 px steady.
    EXPECT_GT(byDefault, 3.0);
    EXPECT_LT(steady, 1.0);
    EXPECT_LT(steady, byDefault / 5);
}

// The head ellipses facereel printed, one per measured step.
std::vector<cv::RotatedRect> headLines(const std::string& out)
{
    std::vector<cv::RotatedRect> heads;
    for (const std::string& line : splitLines(out)) {
        int x, y, w, h;
        float angle;
        if (std::sscanf(line.c_str(), "head center: %d %d head size: %d %d head angle: %f", &x, &y,
                        &w, &h, &angle) == 5)
            heads.push_back(cv::RotatedRect(cv::Point2f(x, y), cv::Size2f(w, h), angle));
    }
    return heads;
}

bool ellipseHolds(const cv::RotatedRect& e, cv::Point2f p)
{
    std::vector<cv::Point> outline;
    cv::ellipse2Poly(cv::Point(cvRound(e.center.x), cvRound(e.center.y)),
                     cv::Size(cvRound(e.size.width), cvRound(e.size.height)), cvRound(e.angle), 0,
                     360, 5, outline);
    return cv::pointPolygonTest(outline, p, false) >= 0;
}

TEST_F(PhotoFace, LargestHeadRegionHoldsAFaceThreeTimesAsLarge)
{
    // Rendered three times as large (the face about 300 px wide), the lips
    // leave a hole in the skin mask that passes the head size test and is
    // listed first: the default takes it for the head, --head-region largest
    // takes the face.
    ScratchDir dir;
    ASSERT_NO_FATAL_FAILURE(
        renderSpeech(dir, "--frames 4 --seed 1 --syllable-rate 2", "--scale 3"));
    const RunResult byDefault = runFacereel(dir, "--root tree --gesture-file first.dat 1");
    ASSERT_EQ(byDefault.status, 0) << byDefault.err;
    const RunResult largest =
        runFacereel(dir, "--root tree --gesture-file largest.dat --head-region largest 1");
    ASSERT_EQ(largest.status, 0) << largest.err;

    cv::VideoCapture video(dir.file("face.mkv"));
    const cv::Size frame(int(video.get(cv::CAP_PROP_FRAME_WIDTH)),
                         int(video.get(cv::CAP_PROP_FRAME_HEIGHT)));
    LandmarkSet first;
    ASSERT_TRUE(
        readLandmarkFile(landmarkPath(SentenceLayout {dir.file("tree")}, 1, 0), first).ok());
    cv::Point2f centre(0, 0);
    cv::Rect2f lips(first.point[13].x * frame.width, first.point[16].y * frame.height, 0, 0);
    for (size_t k = 0; k < 72; ++k) {
        const cv::Point2f p(first.point[k].x * frame.width, first.point[k].y * frame.height);
        centre += p / 72.0f;
        if (k >= 13 && k <= 22) // the outer lip contour
            lips |= cv::Rect2f(p, cv::Size2f(1, 1));
    }
    ASSERT_GT(lips.width, 60) << "the face is rendered large";

    const std::vector<cv::RotatedRect> hole = headLines(byDefault.out);
    const std::vector<cv::RotatedRect> face = headLines(largest.out);
    ASSERT_EQ(hole.size(), 3u);
    ASSERT_EQ(face.size(), 3u);
    for (size_t k = 0; k < face.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_TRUE(ellipseHolds(face[k], centre))
            << face[k].center << " " << face[k].size << ", the landmarks' centre " << centre;
        // Measured: 154 x 168 against 26 x 64 half axes.
        EXPECT_GT(face[k].size.area(), 8 * hole[k].size.area());
        // The default's head lies on the mouth.
        EXPECT_TRUE(lips.contains(hole[k].center)) << hole[k].center << " " << lips;
        EXPECT_FALSE(ellipseHolds(hole[k], centre));
    }
}

TEST(Fapplay, MalformedInputsEndWithOneLineNamingTheFile)
{
    ScratchDir dir;
    measuredSentence(dir, 5, "talk");
    const std::string landmarks = landmarkFile(dir, 160, 0);
    const std::string photo = dir.file("frame0.png");
    ASSERT_EQ(shell(std::string("cp ") + ::quoted(PHOTO_FIXTURE) + " " + ::quoted(photo)), 0);
    // Points outside the picture: one x beyond the right edge.
    std::string outside = readText(landmarks);
    outside.replace(0, outside.find(' '), "1.2");
    dir.write("outside.asf", outside);
    // A FAP file of another layout: 66 mask values a frame.
    std::string otherLayout = "2.1 velka 25.000000 1\n";
    for (int n = 0; n < 66; ++n)
        otherLayout += "1 ";
    otherLayout += "\n0 ";
    for (int n = 0; n < 66; ++n)
        otherLayout += "0 ";
    dir.write("other.fap", otherLayout + "\n");
    // The value facereel writes for an overflowed measurement, in frame 1's
    // first FAP.
    std::vector<std::string> saturated = splitLines(readText(fapFile(dir, 160)));
    const size_t firstValue = saturated[4].find(' ') + 1;
    saturated[4].replace(firstValue, saturated[4].find(' ', firstValue) - firstValue, "2147483647");
    std::string saturatedText;
    for (const std::string& line : saturated)
        saturatedText += line + "\n";
    dir.write("saturated.fap", saturatedText);
    dir.write("noise.wav", "RIFF....WAVEfmt this is no sound at all\n");

    const struct {
        const char* what;
        std::string args;
        std::string file; // the line must name it
    } cases[] = {
        {"no face points", "--face frame0.png --face-points missing.asf", "missing.asf"},
        {"points outside the photo", "--face frame0.png --face-points outside.asf", "outside.asf"},
        {"FAP file of another layout", "--fap other.fap", "other.fap"},
        {"FAP value of an overflowed measurement", "--fap saturated.fap",
         "saturated.fap, line 5: FAP"},
        {"audio that does not decode", "--audio noise.wav", "noise.wav"},
        {"face photo that is not a picture",
         "--face noise.wav --face-points " + ::quoted(landmarks), "noise.wav"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const RunResult r = runFapplay(dir, c.args + " --out out.mp4 160");
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_EQ(splitLines(r.err).size(), 1u) << r.err;
        EXPECT_NE(r.err.find(c.file), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(dir.file("out.mp4")));
    }

    const struct {
        const char* what;
        std::string args;
    } usage[] = {
        {"no output", "160"},
        {"face without points", "--face frame0.png --out out.mp4 160"},
        {"sound and no sound", "--audio a.wav --no-audio --out out.mp4 160"},
        {"no sentence, no FAP file", "--face frame0.png --face-points outside.asf --out o.mp4"},
        {"scale not a number", "--scale big --out out.mp4 160"},
        {"scale with trailing text", "--scale 2x --out out.mp4 160"},
        {"scale too small", "--scale 0.1 --out out.mp4 160"},
        {"scale too large", "--scale 9 --out out.mp4 160"},
    };
    for (const auto& c : usage)
        EXPECT_EQ(runFapplay(dir, c.args).status, 2) << c.what;
    EXPECT_EQ(runFapplay(dir, "--out out.mov 160").status, 1);
}
