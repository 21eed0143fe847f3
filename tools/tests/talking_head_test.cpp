/*
 * Checks the synthetic head at three levels: its geometry as numbers, its drawn pixels, and the
 * files that the sentence generator writes. The geometry and pixel tests call the head functions
 * directly and compare landmarks, script values and colours with each other. The generator tests
 * run the built program through the shell in a temporary directory named after the process, then
 * read its output back and compare it with freshly computed frames or with expected counts. Those
 * tests depend on the generator and the library following the same scripts and geometry.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>
#include <opencv2/videoio.hpp>

#include "audio_reader.h"
#include "formats/sentence_layout.h"
#include "talking_head.h"

namespace fs = std::filesystem;

namespace {

const char* const kCascade = "/usr/share/opencv4/haarcascades/haarcascade_frontalface_alt.xml";

// The detection the program makes on its first frame.
std::vector<cv::Rect> detectFaces(const cv::Mat& image)
{
    // Loaded once, on the first call, and reused for each later picture.
    static cv::CascadeClassifier cascade(kCascade);
    std::vector<cv::Rect> faces;
    cascade.detectMultiScale(image, faces, 1.1, 2, cv::CASCADE_DO_CANNY_PRUNING, cv::Size(20, 20));
    return faces;
}

// Draws a few frames per script and requires the first detection to cover the mapped face centre.
// In the 320x240 full script, frame 24 has moved 24 pixels right and 16 up, so the expected centre
// is (184, 104) and not the picture's middle.
TEST(TalkingHead, TheFaceCascadeFindsTheDrawnFaceAtEverySizeAndScript)
{
    const struct {
        int width, height;
        MotionScript script;
    } cases[] = {
        {320, 240, MotionScript::Still}, {320, 240, MotionScript::Talk},
        {320, 240, MotionScript::Rigid}, {320, 240, MotionScript::Full},
        {720, 528, MotionScript::Full},  {400, 300, MotionScript::Open},
        {320, 240, MotionScript::Hold},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(motionScriptName(c.script)) + " " + std::to_string(c.width));
        const HeadGeometry g = makeHeadGeometry(c.width, c.height);
        // A fixed seed per case makes the noise repeatable; it runs on through the case's four
        // frames.
        cv::RNG rng(7);
        for (int k : {0, 5, 13, 24}) {
            const HeadFrame f = headFrameAt(c.script, k, 25);
            cv::Mat image;
            drawHead(g, f, rng, image);
            std::vector<cv::Rect> faces = detectFaces(image);
            // This has to be fatal, since the next check reads the first element.
            ASSERT_FALSE(faces.empty()) << "frame " << k;
            const cv::Point2d centre = facePointToImage(g, f, 0, 0);
            EXPECT_TRUE(faces[0].contains(cv::Point(cvRound(centre.x), cvRound(centre.y))));
        }
    }
}

TEST(TalkingHead, LandmarksSitOnTheDrawnFeatures)
{
    const HeadGeometry g = makeHeadGeometry(320, 240);
    cv::RNG rng(3);
    // At frame 10 the mouth is at its widest, 0.16, and the head is 15 pixels right, 10 up, turned
    // by about 3.8 degrees and enlarged by about 5 %, so each part of the mapping takes part in
    // the check.
    HeadFrame f = headFrameAt(MotionScript::Full, 10, 25); // mouth open, head moved
    // With a closed mouth landmarks 25 and 29 would coincide on the lips and there would be no
    // cavity to sample.
    ASSERT_GT(f.mouthOpen, 0.1);
    cv::Mat image;
    drawHead(g, f, rng, image);
    cv::Point2d lm[kHeadLandmarks];
    imageLandmarks(g, f, lm);
    auto pixel = [&](cv::Point2d p) {
        // Turns fractions back into pixels. The matrix is addressed by row first, so y comes
        // before x, and the channels are blue, green, red.
        return image.at<cv::Vec3b>(cvRound(p.y * g.height), cvRound(p.x * g.width));
    };
    auto mid = [](cv::Point2d a, cv::Point2d b) { return (a + b) * 0.5; };
    for (int j = 0; j < kHeadLandmarks; ++j) {
        EXPECT_GT(lm[j].x, 0.0);
        EXPECT_LT(lm[j].x, 1.0);
        EXPECT_GT(lm[j].y, 0.0);
        EXPECT_LT(lm[j].y, 1.0);
    }
    // The colour limits lie at least 35 levels from the painted colours, against a noise deviation
    // of 3. Here the cavity's red is 70 and the lips' is 190, so 110 separates them.
    const cv::Vec3b cavity = pixel(mid(lm[25], lm[29])); // between the inner lips
    EXPECT_LT(cavity[2], 110);
    const cv::Vec3b upperLip = pixel(mid(lm[16], lm[25])); // red lip between outer and inner
    EXPECT_GT(upperLip[2], 150);
    // Red alone would not tell lip from skin (190 against 205); blue does, with 50 against 120.
    EXPECT_LT(upperLip[0], 90);
    for (int pupil : {49, 57})
        EXPECT_LT(pixel(lm[pupil])[0], 80) << pupil;
    // Landmarks 60 and 67 are the middle points of the two eyebrows, farthest from their tapering
    // ends.
    for (int brow : {60, 67})
        EXPECT_LT(pixel(lm[brow])[2], 90) << brow;
    const cv::Vec3b cheek = pixel(mid(lm[49], lm[13]));
    EXPECT_GT(cheek[2], 170); // skin
}

TEST(TalkingHead, RigidMotionMovesEveryLandmarkAlike)
{
    const HeadGeometry g = makeHeadGeometry(320, 240);
    cv::Point2d a[kHeadLandmarks], b[kHeadLandmarks];
    // Frame 0 serves as the reference because the script has not moved yet.
    imageLandmarks(g, headFrameAt(MotionScript::Translate, 0, 25), a);
    const HeadFrame moved = headFrameAt(MotionScript::Translate, 7, 25);
    // Frame 7 is still on the triangle wave's first rise, so the shifts are 1.5 * 7 and -1 * 7.
    EXPECT_DOUBLE_EQ(moved.tx, 10.5);
    EXPECT_DOUBLE_EQ(moved.ty, -7.0);
    imageLandmarks(g, moved, b);
    for (int j = 0; j < kHeadLandmarks; ++j) {
        EXPECT_NEAR((b[j].x - a[j].x) * 320, 10.5, 1e-9);
        EXPECT_NEAR((b[j].y - a[j].y) * 240, -7.0, 1e-9);
    }
    // Mouth and eyebrows move only when the script talks.
    for (MotionScript s : {MotionScript::Still, MotionScript::Translate, MotionScript::Rotate,
                           MotionScript::Scale, MotionScript::Rigid}) {
        // Steps of 7 land on many different phases of the 20 and 30 frame talking cycles, so a
        // script that wrongly talked would show. Exact comparison works because these scripts
        // leave both fields at their initial 0.
        for (int k = 0; k < 60; k += 7) {
            EXPECT_EQ(headFrameAt(s, k, 60).mouthOpen, 0.0);
            EXPECT_EQ(headFrameAt(s, k, 60).browRaise, 0.0);
        }
    }
}

// The hold script: a still head whose mouth and jaw open, hold, close and
// stay closed; the jaw contour drops most at the chin and not at its ends.
TEST(TalkingHead, HoldOpensHoldsAndClosesMouthAndJaw)
{
    const struct {
        int frame;
        // The chosen frames take the middle and the end of each movement, both ends of the hold
        // and one frame long after closing.
        double open; // fraction of the full opening
    } cases[] = {{0, 0}, {3, 0.5}, {6, 1}, {15, 1}, {25, 1}, {28, 0.5}, {31, 0}, {49, 0}};
    const HeadGeometry g = makeHeadGeometry(320, 240);
    cv::Point2d neutral[kHeadLandmarks];
    imageLandmarks(g, HeadFrame(), neutral);
    for (const auto& c : cases) {
        SCOPED_TRACE("frame " + std::to_string(c.frame));
        const HeadFrame f = headFrameAt(MotionScript::Hold, c.frame, 50);
        EXPECT_NEAR(f.mouthOpen, 0.12 * c.open, 1e-12);
        EXPECT_NEAR(f.jawDrop, 0.06 * c.open, 1e-12);
        EXPECT_EQ(f.tx, 0.0);
        EXPECT_EQ(f.angle, 0.0);
        EXPECT_EQ(f.scale, 1.0);
        EXPECT_EQ(f.browRaise, 0.0);
        cv::Point2d lm[kHeadLandmarks];
        imageLandmarks(g, f, lm);
        // The head is still and unscaled, so the chin's shift in pixels is the jaw drop times the
        // radius: 0.06 * 76.8 = 4.608 when fully open.
        EXPECT_NEAR((lm[6].y - neutral[6].y) * 240, 0.06 * c.open * g.radius, 1e-9); // chin
        EXPECT_NEAR((lm[0].y - neutral[0].y) * 240, 0.0, 1e-9); // jaw contour ends stay
        EXPECT_NEAR((lm[12].y - neutral[12].y) * 240, 0.0, 1e-9);
    }
}

TEST(TalkingHead, CalibrationPointsAreTheNeutralFacesLandmarks)
{
    const HeadGeometry g = makeHeadGeometry(320, 240);
    cv::Point2d c[kHeadCalibrationPoints], lm[kHeadLandmarks];
    calibrationPoints(g, c);
    imageLandmarks(g, HeadFrame {}, lm);
    auto same = [](cv::Point2d p, cv::Point2d q) { return cv::norm(p - q) < 1e-12; };
    EXPECT_TRUE(same(c[0], lm[13])); // mouth corners
    EXPECT_TRUE(same(c[1], lm[19]));
    EXPECT_TRUE(same(c[2], lm[49])); // eye centres
    EXPECT_TRUE(same(c[3], lm[57]));
    EXPECT_TRUE(same(c[5], lm[36])); // nose bottom
    EXPECT_TRUE(same(c[6], lm[36]));
    // The centre points of the mouth and eye lines have no landmark at their own position, so only
    // their height is compared.
    EXPECT_NEAR(c[7].y, lm[23].y, 1e-12); // mouth line through the corners
    EXPECT_NEAR(c[4].y, lm[49].y, 1e-12); // eye line
    EXPECT_GT(c[9].y, c[8].y);            // iris upper edge above the lower
}

// Runs the generator and returns its exit code, or -1 if it did not exit normally. The arguments
// pass through a shell, so the caller must quote paths; the program's output is discarded.
int runGenerator(const std::string& args)
{
    int raw =
        std::system((std::string(MAKE_SENTENCE_BIN) + " " + args + " > /dev/null 2>&1").c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

TEST(MakeSentence, WritesTheCompleteInputTree)
{
    const fs::path dir =
        fs::temp_directory_path() / ("make-sentence-test-" + std::to_string(::getpid()));
    // A failed fatal check leaves the test before the removal at its end, so an old directory with
    // the same name may still exist.
    fs::remove_all(dir);
    ASSERT_EQ(runGenerator("--dir '" + dir.string() +
                           "' --sentence 42 --frames 6 --size 200x160 --motion full --codec ffv1"),
              0);
    const SentenceLayout layout {dir.string()};
    for (const std::string& d : layoutDirectories(layout))
        EXPECT_TRUE(fs::is_directory(d)) << d;
    // Compares the sizes only, not the contents.
    EXPECT_EQ(fs::file_size(cascadePath(layout)), fs::file_size(kCascade));
    EXPECT_TRUE(fs::exists(calibrationPath(layout)));
    for (int k = 0; k < 6; ++k) {
        const std::string name = landmarkPath(layout, 42, k);
        std::ifstream in(name);
        int numbers = 0;
        double v;
        // Reading stops at the first token that is not a number, so the file must hold bare
        // numbers: 72 landmarks with two coordinates each make 144.
        while (in >> v)
            ++numbers;
        EXPECT_EQ(numbers, 144) << name;
    }
    // Frames are numbered from 0, so six frames end at index 5.
    EXPECT_FALSE(fs::exists(landmarkPath(layout, 42, 6)));

    cv::VideoCapture capture(videoPath(layout, 42), cv::CAP_FFMPEG);
    ASSERT_TRUE(capture.isOpened());
    EXPECT_EQ(capture.get(cv::CAP_PROP_FRAME_COUNT), 6);
    EXPECT_EQ(capture.get(cv::CAP_PROP_FRAME_WIDTH), 200);
    EXPECT_EQ(capture.get(cv::CAP_PROP_FRAME_HEIGHT), 160);
    cv::Mat frame;
    ASSERT_TRUE(capture.read(frame));
    // Lossless: the decoded first frame is the drawn one.
    cv::RNG rng(1);
    cv::Mat drawn;
    drawHead(makeHeadGeometry(200, 160), headFrameAt(MotionScript::Full, 0, 6), rng, drawn);
    // The infinity norm is the largest single difference, so 0 means that each channel of each
    // pixel matches.
    EXPECT_EQ(cv::norm(frame, drawn, cv::NORM_INF), 0.0);

    std::ifstream truth(dir / "arctic_a0042_truth.txt");
    std::string line;
    int rows = 0;
    // Blank lines and lines starting with # are not counted as frames.
    while (std::getline(truth, line))
        rows += !line.empty() && line[0] != '#';
    EXPECT_EQ(rows, 6);

    // An unknown motion and a frame count of zero must both end with exit code 2.
    EXPECT_EQ(runGenerator("--dir '" + dir.string() + "' --motion dance"), 2);
    EXPECT_EQ(runGenerator("--dir '" + dir.string() + "' --frames 0"), 2);
    fs::remove_all(dir);
}

} // namespace

// make-sentence --audio: the sound's loudness peaks fall on the frames where
// the drawn mouth is widest, at the start and at the end of a 30 s sentence,
// read back from the video file itself.
TEST(TalkingHead, SoundTrackStaysInStepWithTheMouthOverThirtySeconds)
{
    const fs::path dir = fs::temp_directory_path() / ("talking_head_sound_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    // 30 seconds at 25 frames per second; the command below repeats the number and has to agree
    // with it.
    const int frames = 750;
    const std::string command = std::string(MAKE_SENTENCE_BIN) + " --dir '" + dir.string() +
                                "' --frames 750 --motion talk --noise 0 --audio";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const SentenceLayout layout {dir.string()};
    // The command names no sentence, so this relies on the generator's default number being 160.
    const std::string video = videoPath(layout, 160);

    AudioClip sound, wav;
    ASSERT_EQ(readAudioTrack(video, sound).status, AudioReadStatus::Ok);
    ASSERT_EQ(readAudioTrack((fs::path(videoDirectory(layout)) / "arctic_a0160.wav").string(), wav)
                  .status,
              AudioReadStatus::Ok);
    EXPECT_EQ(sound.sampleRate, 16000);
    EXPECT_EQ(sound.frames(), 16000u * 30);
    EXPECT_EQ(wav.frames(), sound.frames());

    // The mouth's opening as drawn: dark cavity pixels inside the lips' box.
    const HeadGeometry g = makeHeadGeometry(320, 240);
    cv::Point2d points[kHeadLandmarks];
    imageLandmarks(g, headFrameAt(MotionScript::Talk, 10, frames), points);
    // Frame 10 has the widest mouth and the talk script keeps the head still, so one box fits all
    // frames. Rounding outwards gives columns 138 to 181 and rows 147 to 169.
    cv::Rect mouth(cv::Point(cvFloor(points[13].x * 320), cvFloor(points[16].y * 240)),
                   cv::Point(cvCeil(points[19].x * 320), cvCeil(points[21].y * 240)));
    std::vector<double> opening, loudness;
    cv::VideoCapture capture(videoOpenName(video), cv::CAP_FFMPEG);
    cv::Mat image, grey;
    while (capture.read(image)) {
        cv::cvtColor(image(mouth), grey, cv::COLOR_BGR2GRAY);
        // The cavity's grey value is about 43 and the lips' about 92, so 60 counts cavity pixels
        // only.
        opening.push_back(cv::countNonZero(grey < 60));
    }
    // Later loops index the openings and the loudness values by the same frame number, so the
    // lengths must match.
    ASSERT_EQ(opening.size(), static_cast<size_t>(frames));
    for (int k = 0; k < frames; ++k) { // RMS over the frame's own time slot
        double sum = 0;
        // At 16000 Hz a frame lasts 640 samples, and its slot is centred on its start time: frame
        // 10 covers samples 6080 to 6719. Frame 0 has only the second half of its slot, hence the
        // division by the actual length.
        const int from = std::max(0, k * 640 - 320), to = std::min<int>(sound.frames(), k * 640 + 320);
        for (int i = from; i < to; ++i)
            sum += sound.samples[i] * sound.samples[i];
        loudness.push_back(std::sqrt(sum / (to - from)));
    }
    int peaks = 0;
    for (int k = 1; k + 1 < frames; ++k) {
        // Keeps local maxima within the first and last 100 frames, where a drift between sound and
        // picture would differ most. The minimum of 20 pixels rejects closed mouths, whose equal
        // neighbours would otherwise pass as peaks.
        if (!(k < 100 || k >= frames - 100) || opening[k] < opening[k - 1] ||
            opening[k] < opening[k + 1] || opening[k] < 20)
            continue;
        // Five frames to each side is less than half the 20 frame cycle, so the window cannot
        // reach a neighbouring mouth peak.
        const int from = std::max(0, k - 5), to = std::min(frames - 1, k + 5);
        const int loudest =
            static_cast<int>(std::max_element(loudness.begin() + from, loudness.begin() + to + 1) -
                             loudness.begin());
        EXPECT_LE(std::abs(loudest - k), 1) << "mouth widest at frame " << k;
        ++peaks;
    }
    // Without this count the test would pass even if no peak had been found and compared.
    EXPECT_GE(peaks, 8); // every 20 frames: 5 at the start, 5 at the end
    fs::remove_all(dir);
}
