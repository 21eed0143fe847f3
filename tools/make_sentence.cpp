// Writes the complete input tree of one synthetic sentence into a working
// directory: video, one landmark file per frame, calibration file, face
// cascade, the FAP output directory and a ground-truth file.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <opencv2/videoio.hpp>

#include "av_writer.h"
#include "formats/point_file.h"
#include "media_log.h"
#include "mouth_sound.h"
#include "formats/sentence_layout.h"
#include "cli/real_number.h"
#include "cli/whole_number.h"
#include "talking_head.h"

namespace fs = std::filesystem;

namespace {

// The values a run uses when an option is not given; parseOptions overwrites them one by one.
// usage() repeats most of them as fixed text, so a changed default must be changed there as well.
struct Options {
    std::string dir = ".";
    int sentence = 160;
    int frames = 25;
    int width = 320, height = 240;
    MotionScript script = MotionScript::Talk;
    unsigned seed = 1;
    std::string codec = "mjpg";
    double fps = 25;
    double noise = 3;
    bool audio = false; // --audio: a WAV file and the video's sound track
    // The file is copied into the tree, so this path has to exist only while the tool runs.
    std::string cascade = "/usr/share/opencv4/haarcascades/haarcascade_frontalface_alt.xml";
};

// The list of files in the middle comes from describeLayout, so the help follows the layout code;
// the text before and after it is fixed.
void usage(FILE* out)
{
    std::fputs(
        "usage: make-sentence [--dir DIR] [--sentence N] [--frames F] [--size WxH]\n"
        "                     [--motion still|translate|rotate|scale|rigid|talk|open|full|hold]\n"
        "                     [--seed S] [--codec mjpg|ffv1] [--fps R] [--noise SIGMA]\n"
        "                     [--cascade FILE] [--audio]\n"
        "Writes the input tree of one synthetic talking-head sentence into DIR (default\n"
        ".), with the output directories facereel writes into:\n",
        out);
    std::fputs(describeLayout("  ").c_str(), out);
    std::fputs("and arctic_aNNNN_truth.txt (the motion and mouth opening of each frame).\n"
               "Defaults: sentence 160, 25 frames, 320x240, motion talk, seed 1, mjpg, 25 fps,\n"
               "sensor noise of standard deviation 3 grey levels (0: none).\n"
               "Frames: at least 1; size: at least 64x64 (the face must fit the picture).\n"
               "--audio also writes a sound whose loudness follows the mouth's opening, as\n"
               "arctic_aNNNN.wav beside the video and as the video's sound track (16-bit PCM,\n"
               "16000 Hz, sample 0 with frame 0).\n",
               out);
}

// Reads the options; on a bad one, `error` names it and says why.
bool parseOptions(int argc, char** argv, Options& o, std::string& error)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Help ends the program at once, before main has created any directory, and options after
        // it are not looked at.
        if (arg == "--help" || arg == "-h") {
            usage(stdout);
            std::exit(0);
        }
        // The one option without a value, so it must be handled before the test for a following
        // argument; otherwise a closing --audio would be refused.
        if (arg == "--audio") {
            o.audio = true;
            continue;
        }
        // Unknown names are refused here, which lets the last branch of the chain below take
        // --cascade without naming it. A new option has to be added to this list and get its own
        // branch before that last one.
        if (arg != "--dir" && arg != "--sentence" && arg != "--frames" && arg != "--size" &&
            arg != "--motion" && arg != "--seed" && arg != "--codec" && arg != "--fps" &&
            arg != "--noise" && arg != "--cascade") {
            error = "unknown option " + arg;
            return false;
        }
        if (i + 1 >= argc) {
            error = "option " + arg + " needs a value";
            return false;
        }
        const std::string value = argv[++i];
        // Built before the value is checked, so each branch only adds what it would have accepted.
        const std::string bad = "bad value \"" + value + "\" for " + arg + ": ";
        if (arg == "--dir")
            o.dir = value;
        else if (arg == "--sentence") {
            if (!parseWholeNumber(value, o.sentence, INT_MIN)) {
                error = bad + "a whole number is needed";
                return false;
            }
        } else if (arg == "--frames") {
            if (!parseWholeNumber(value, o.frames, 1) || o.frames < 1) {
                error = bad + "at least 1 frame is needed";
                return false;
            }
        } else if (arg == "--size") {
            char x = 0, rest = 0;
            // The fourth conversion is there to catch trailing text: 320x240 converts three items,
            // 320x240p four and 320 only one, so only the first passes. The numbers go straight
            // into the options even when the check fails, which does no harm because main then
            // stops.
            if (std::sscanf(value.c_str(), "%d%c%d%c", &o.width, &x, &o.height, &rest) != 3 ||
                x != 'x' || o.width < 64 || o.height < 64) {
                error = bad + "WxH of at least 64x64 is needed";
                return false;
            }
        } else if (arg == "--motion") {
            if (!parseMotionScript(value, o.script)) {
                error =
                    bad + "one of still, translate, rotate, scale, rigid, talk, open, full, hold";
                return false;
            }
        } else if (arg == "--seed")
            o.seed = static_cast<unsigned>(std::strtoul(value.c_str(), nullptr, 10));
        else if (arg == "--codec") {
            if (value != "mjpg" && value != "ffv1") {
                error = bad + "mjpg or ffv1";
                return false;
            }
            o.codec = value;
        } else if (arg == "--fps") {
            // As a negation the test also refuses NaN, which would pass a plain check for values
            // outside the range.
            if (!parseRealNumber(value, o.fps) || !(o.fps > 0 && o.fps < 1000)) {
                error = bad + "a rate above 0 frames a second is needed";
                return false;
            }
        } else if (arg == "--noise") {
            // Zero is allowed and means a picture without noise.
            if (!parseRealNumber(value, o.noise) || !(o.noise >= 0 && o.noise <= 100)) {
                error = bad + "a standard deviation from 0 to 100 grey levels is needed";
                return false;
            }
        } else
            o.cascade = value;
    }
    return true;
}

// Writes generated points as a point file (landmarks or calibration).
FileResult writePoints(const std::string& path, const cv::Point2d* points, int count)
{
    // Lays the points out as x0, y0, x1, y1 and so on, because writePointFile takes rows of two
    // doubles; the cast below then views the flat array as count such rows.
    std::vector<double> pairs(2 * count);
    for (int j = 0; j < count; ++j) {
        pairs[2 * j] = points[j].x;
        pairs[2 * j + 1] = points[j].y;
    }
    return writePointFile(path, reinterpret_cast<const double(*)[2]>(pairs.data()), count);
}

} // namespace

// Builds the tree in order of need: directories, cascade, calibration, the opened video and the
// truth file, then picture, landmarks and truth line frame by frame. Bad options return 2 and a
// reported failure in the later steps returns 1; files already written by then stay in place.
int main(int argc, char** argv)
{
    Options o;
    std::string error;
    if (!parseOptions(argc, argv, o, error)) {
        std::fprintf(stderr, "make-sentence: %s\n", error.c_str());
        std::fprintf(stderr, "(make-sentence --help lists the options)\n");
        return 2;
    }

    const SentenceLayout layout {o.dir};
    std::error_code failure;
    // The directories come first because the later steps write into them. One that already exists
    // is no error, so a tree can be generated again in the same place.
    for (const std::string& d : layoutDirectories(layout)) {
        fs::create_directories(d, failure);
        if (failure) {
            std::fprintf(stderr, "make-sentence: cannot create %s: %s\n", d.c_str(),
                         failure.message().c_str());
            return 1;
        }
    }
    // Without overwrite_existing a second run in the same directory would stop here, as the copy
    // is already there.
    fs::copy_file(o.cascade, cascadePath(layout), fs::copy_options::overwrite_existing, failure);
    if (failure) {
        std::fprintf(stderr, "make-sentence: cannot copy the cascade %s: %s\n", o.cascade.c_str(),
                     failure.message().c_str());
        return 1;
    }

    // The geometry is made from the picture size alone, so the noise level is set afterwards,
    // before the first drawHead call.
    HeadGeometry g = makeHeadGeometry(o.width, o.height);
    g.noise = o.noise;

    // Made from the same geometry as the frames, so calibration and landmarks belong to one head.
    cv::Point2d calibration[kHeadCalibrationPoints];
    calibrationPoints(g, calibration);
    FileResult written = writePoints(calibrationPath(layout), calibration, kHeadCalibrationPoints);
    if (!written.ok()) {
        std::fprintf(stderr, "make-sentence: %s\n", written.message.c_str());
        return 1;
    }

    // The four-character code serves only OpenCV's writer; with --audio the codec is chosen again
    // in AvWriterSettings, so a new codec needs both places and the check in parseOptions.
    const std::string video = videoPath(layout, o.sentence);
    const int fourcc = o.codec == "ffv1" ? cv::VideoWriter::fourcc('F', 'F', 'V', '1')
                                         : cv::VideoWriter::fourcc('M', 'J', 'P', 'G');
    // Without sound, OpenCV's writer; with it, the project's writer, which
    // puts the sound track into the same AVI.
    cv::VideoWriter writer;
    AvWriter soundWriter;
    AudioClip sound;
    std::string problem;
    if (o.audio) {
        quietenMediaLibraries();
        // The openings of all frames are needed before the first picture is drawn: mouthSound
        // scales by the largest of them, and the sound is given to the writer when it opens. The
        // drawing loop calls headFrameAt with the same arguments.
        std::vector<double> opening;
        for (int k = 0; k < o.frames; ++k)
            opening.push_back(headFrameAt(o.script, k, o.frames).mouthOpen);
        // At 25 frames a second, 16000 Hz gives 640 samples to a frame.
        sound = mouthSound(opening, o.fps, 16000);
        const std::string wav =
            (fs::path(videoDirectory(layout)) / (sentenceName(o.sentence) + ".wav")).string();
        if (!writeWavFile(wav, sound, problem)) {
            std::fprintf(stderr, "make-sentence: %s\n", problem.c_str());
            return 1;
        }
        AvWriterSettings settings;
        settings.path = video;
        settings.width = o.width;
        settings.height = o.height;
        settings.frameRate = o.fps;
        // The settings hold only a pointer, so the clip is declared outside this branch and stays
        // alive until the writer has finished.
        settings.audio = &sound;
        settings.codec = o.codec == "ffv1" ? VideoCodecChoice::Ffv1 : VideoCodecChoice::Default;
        if (!soundWriter.open(settings, problem)) {
            std::fprintf(stderr, "make-sentence: %s\n", problem.c_str());
            return 1;
        }
    } else {
        // The backend is named so that OpenCV does not pick another one, which might not know the
        // chosen codec.
        writer.open(video, cv::CAP_FFMPEG, fourcc, o.fps, cv::Size(o.width, o.height));
        if (!writer.isOpened()) {
            std::fprintf(stderr, "make-sentence: cannot write the video %s\n", video.c_str());
            return 1;
        }
    }

    // The truth file goes into the top directory itself, not beside the video.
    const fs::path truthPath = fs::path(o.dir) / (sentenceName(o.sentence) + "_truth.txt");
    FILE* truth = std::fopen(truthPath.c_str(), "w");
    if (!truth) {
        std::fprintf(stderr, "make-sentence: cannot write %s\n", truthPath.c_str());
        return 1;
    }
    // Lines starting with # are the header. The column names must keep the order of the values
    // printed in the frame loop.
    std::fprintf(
        truth,
        "# sentence %d, %d frames, %dx%d, motion %s, seed %u; face centre %.3f %.3f, R %.3f px\n"
        "# frame tx ty angle scale mouth_open brow_raise d25y d29y d16y d21y d67y d60y\n"
        "# tx ty: translation of the face centre (px); angle: in-plane rotation (rad, clockwise\n"
        "# on screen); scale: relative size; mouth_open, brow_raise: face units of R;\n"
        "# dJy: deformation-only vertical displacement of landmark J from the neutral face in the\n"
        "# same pose, fraction of the picture height (y down).\n",
        o.sentence, o.frames, o.width, o.height, motionScriptName(o.script), o.seed, g.centreX,
        g.centreY, g.radius);

    // Seeded once, before the loop, and handed to drawHead for every frame, so runs with the same
    // options start from the same state.
    cv::RNG rng(o.seed);
    cv::Mat image;
    for (int k = 0; k < o.frames; ++k) {
        const HeadFrame f = headFrameAt(o.script, k, o.frames);
        drawHead(g, f, rng, image);
        // Only one of the two writers has been opened, depending on --audio, and this test must
        // match the one that opened it.
        if (o.audio) {
            // The row step is passed along because the rows of a cv::Mat can be longer in memory
            // than their pixels.
            if (!soundWriter.writeFrame(image.data, image.step, problem)) {
                std::fprintf(stderr, "make-sentence: %s\n", problem.c_str());
                std::fclose(truth);
                return 1;
            }
        } else {
            writer.write(image);
        }

        cv::Point2d points[kHeadLandmarks];
        // The landmarks are computed from the geometry and motion that drew the picture, not
        // searched for in it, so they are exact for this frame.
        imageLandmarks(g, f, points);
        written = writePoints(landmarkPath(layout, o.sentence, k), points, kHeadLandmarks);
        if (!written.ok()) {
            std::fprintf(stderr, "make-sentence: %s\n", written.message.c_str());
            std::fclose(truth);
            return 1;
        }

        // The same pose with mouth and brows at rest. Subtracting its landmarks removes
        // translation, rotation and scale and leaves the deformation: a lip point at y 0.62
        // against 0.60 at rest gives 0.02, which is 4.8 pixels in a picture 240 high.
        HeadFrame rigid = f;
        rigid.mouthOpen = 0;
        rigid.browRaise = 0;
        cv::Point2d neutral[kHeadLandmarks];
        imageLandmarks(g, rigid, neutral);
        auto dy = [&](int j) { return points[j].y - neutral[j].y; };
        // One line per frame, numbered from 0 like the landmark files.
        std::fprintf(truth, "%d %.6f %.6f %.9f %.9f %.6f %.6f %.9f %.9f %.9f %.9f %.9f %.9f\n", k,
                     f.tx, f.ty, f.angle, f.scale, f.mouthOpen, f.browRaise, dy(25), dy(29), dy(16),
                     dy(21), dy(67), dy(60));
    }
    // Called in both cases; for a writer that was never opened it has nothing to close.
    writer.release();
    // Finishing can still fail after every frame was accepted, so the result decides whether the
    // run succeeded.
    if (o.audio && !soundWriter.finish(problem)) {
        std::fprintf(stderr, "make-sentence: %s\n", problem.c_str());
        std::fclose(truth);
        return 1;
    }
    // Buffered text may reach the disk only now, so a full disk can show up first in the result of
    // fclose.
    if (std::fclose(truth) != 0) {
        std::fprintf(stderr, "make-sentence: cannot write %s\n", truthPath.c_str());
        return 1;
    }
    return 0;
}
