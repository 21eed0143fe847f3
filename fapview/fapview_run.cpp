/*
 * Replays one sentence's FAP stream as a video. The inputs are loaded first, then every face is
 * rebuilt and the output names are checked before anything is written. One loop then fills a
 * single canvas per frame, with the source picture and landmarks on the left, the rebuilt face on
 * the right and the chart below, and hands it to the writer. The landmark files are written before
 * that loop; the still picture is saved inside it under a temporary name and renamed only after
 * the video is finished.
 */
#include "cli/console.h"
#include "fapview_run.h"

#include <cerrno>
#include <cstdio>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include <unistd.h>

#include "av_writer.h"
#include "face_drawing.h"
#include "face_reconstruction.h"
#include "fap_input.h"
#include "fap/fap_table.h"
#include "formats/calibration_file.h"
#include "formats/gesture_file.h"
#include "formats/output_path.h"
#include "formats/point_file.h"
#include "head_track.h"
#include "player_steps.h"
#include "strip_chart.h"

namespace fs = std::filesystem;

namespace {

// Picture size when the sentence has no readable video.
constexpr int kDefaultWidth = 320;
constexpr int kDefaultHeight = 240;

// loadInputs fills this in a fixed order, because the FAPUs are computed from the calibration
// points and the table from the FAPUs.
struct Inputs {
    FapStream fap;
    FapuSet fapus;
    FapChannel table[kFapCount];
    LandmarkSet neutral;
    std::vector<GestureRecord> gestures; // empty: no head motion to draw
    std::string gestureFile;
    SoundTrack sound;
};


// A rebuilt point beyond the coordinate limit is no face: the landmark
// reader would refuse it, and the drawing would leave the picture.
FileResult refuseFacesOffThePicture(const std::string& path, const FapStream& stream,
                                    const std::vector<LandmarkSet>& faces)
{
    // Stops at the first offending point, so the message names the earliest frame and, within it,
    // the lowest point index.
    for (size_t k = 0; k < faces.size(); ++k)
        for (int j = 0; j < kLandmarkCount; ++j) {
            const LandmarkPoint& p = faces[k].point[j];
            // Written as a test for being inside, so a NaN coordinate fails it and is refused too;
            // a test for being outside would let NaN through.
            if (std::fabs(p.x) <= kCoordinateLimit && std::fabs(p.y) <= kCoordinateLimit)
                continue;
            char problem[200];
            std::snprintf(problem, sizeof problem,
                          "the FAPs of frame %zu move point %d to (%g, %g), beyond %g picture "
                          "sizes: no face can be rebuilt from them",
                          k, j, p.x, p.y, kCoordinateLimit);
            return malformed(path, stream.frames[k].valueLine, problem);
        }
    return fileOk();
}

// Every file the run reads, for the same-file check of its outputs.
InputFiles inputFiles(const FapviewOptions& options, const Inputs& in)
{
    InputFiles inputs;
    inputs.add(fapPath(options.layout, options.sentence));
    inputs.add(calibrationPath(options.layout));
    inputs.add(videoPath(options.layout, options.sentence));
    // Added even when the file is absent or its records were dropped as not fitting the stream.
    inputs.add(in.gestureFile);
    if (!options.audio.empty())
        inputs.add(options.audio);
    // One name per FAP frame, whether or not the file exists: 100 frames give the names for 0 to
    // 99. The main loop reads these files after --points has written its own, so an overlap would
    // change what is drawn as input.
    for (size_t k = 0; k < in.fap.frames.size(); ++k)
        inputs.add(landmarkPath(options.layout, options.sentence, static_cast<int>(k)));
    return inputs;
}

// The landmark file --points writes for frame k.
std::string pointFile(const FapviewOptions& options, int k)
{
    // The same file names as the input landmark files.
    const std::string name =
        fs::path(landmarkPath(options.layout, options.sentence, k)).filename().string();
    return (fs::path(options.pointsDir) / name).string();
}

// Refuses, before anything is written, an output that is one of the inputs
// (the video over the sentence's video, --points over the landmark folder) or
// that a rename would replace although it is no regular file.
FileResult checkOutputs(const FapviewOptions& options, const Inputs& in)
{
    // Uses the frame count and the gesture file name, so loadInputs must have run before.
    const InputFiles inputs = inputFiles(options, in);
    std::vector<std::pair<std::string, const char*>> outputs = {{options.videoOut, "video"}};
    if (!options.still.empty())
        outputs.push_back({options.still, "picture"});
    if (!options.pointsDir.empty())
        for (size_t k = 0; k < in.fap.frames.size(); ++k)
            outputs.push_back({pointFile(options, static_cast<int>(k)), "landmark file"});
    for (const auto& output : outputs) {
        FileResult checked = refuseInputAsOutput(output.first, inputs, output.second);
        if (checked.ok())
            checked = refuseSpecialOutput(output.first);
        if (!checked.ok())
            return checked;
    }
    return fileOk();
}

// The temporary name an output is written under before the rename: next to
// it, with its extension, which tells the writers the format.
std::string temporaryName(const std::string& path)
{
    // If the target is out/face.png and the process id 4242, the result is out/face.part4242.png:
    // replace_extension drops ".png" and the new ending brings it back. The process id keeps two
    // runs at the same time from sharing a temporary file.
    const fs::path target = wholeFileTarget(path);
    fs::path temporary = target;
    temporary.replace_extension(".part" + std::to_string(::getpid()) +
                                target.extension().string());
    return temporary.string();
}

// Moves the finished temporary file under its name.
FileResult publishOutput(const std::string& temporary, const std::string& path)
{
    // wholeFileTarget is applied here just as in temporaryName, so both names lie in the same
    // directory and the rename does not have to cross file systems, which it cannot do.
    if (std::rename(temporary.c_str(), wholeFileTarget(path).c_str()) != 0) {
        // Saved at once, because remove may change errno.
        const int error = errno;
        std::remove(temporary.c_str());
        return writeFailed(path, error);
    }
    return fileOk();
}

// Each early return has already logged its reason, so the caller adds no message of its own.
bool loadInputs(const FapviewOptions& options, Inputs& in, ProgramLog& log)
{
    const std::string fapFile = fapPath(options.layout, options.sentence);
    FileResult read = readReplayableFap(fapFile, in.fap);
    if (!read.ok()) {
        log.fail(read.message);
        return false;
    }

    CalibrationPoints calibration;
    const std::string calibrationFile = calibrationPath(options.layout);
    read = readCalibrationFile(calibrationFile, calibration);
    if (!read.ok()) {
        log.fail(read.message);
        return false;
    }
    computeFapus(calibration.point, in.fapus);
    // Tested before buildFapTable gets the units, so the table is not built from a unit of 0.
    if (const char* unit = zeroFapuName(in.fapus)) {
        log.fail("calibration file " + calibrationFile + " gives a FAPU of 0 (" + unit +
                 "): two points coincide");
        return false;
    }
    buildFapTable(in.table, in.fapus);

    // This is the neutral face that every frame is rebuilt from, so it must be readable, while the
    // landmark files of later frames may be absent.
    read = readLandmarkFile(landmarkPath(options.layout, options.sentence, 0), in.neutral);
    if (!read.ok()) {
        log.fail(read.message);
        return false;
    }

    // The gesture file is shared by every run of facereel: draw it only when
    // it has one line per FAP frame with the frame positions 1, 2, ...
    in.gestureFile =
        options.gestureFile.empty() ? gesturePath(options.layout) : options.gestureFile;
    read = readGestureFile(in.gestureFile, in.gestures);
    // A file that cannot be opened is an error only when --gesture-file named it; the default one
    // is optional. A file that opens but cannot be read properly fails the run in both cases.
    if (read.status == FileStatus::CannotOpen) {
        if (!options.gestureFile.empty()) {
            log.fail(read.message);
            return false;
        }
        in.gestures.clear();
    } else if (!read.ok()) {
        log.fail(read.message);
        return false;
    } else {
        // A mismatch, such as 40 lines for 100 frames, is no error. Clearing the records is enough
        // to switch the head motion off, since an empty list stands for none.
        if (!gesturesFitStream(in.gestures, in.fap.frames.size())) {
            log.line("gesture file %s has %zu lines for %zu FAP frames (another run?): head "
                     "motion not drawn",
                     in.gestureFile.c_str(), in.gestures.size(), in.fap.frames.size());
            in.gestures.clear();
        }
    }

    return loadPlayerSound(options.audio, options.noAudio,
                           videoPath(options.layout, options.sentence), in.sound, log);
}

// The chart's FAPs: the jaw, the middle of the lips, the inner brows.
std::vector<ChartLane> chartLanes(const FapStream& stream)
{
    // lane is an index into the lanes list below, so the two lists have to be changed together.
    struct Pick {
        int lane, fap;
        const char* name;
        cv::Scalar colour;
    };
    const Pick picks[] = {
        {0, 3, "open_jaw", cv::Scalar(80, 200, 255)},
        {1, 4, "lower_t_midlip", cv::Scalar(120, 120, 255)},
        {1, 5, "raise_b_midlip", cv::Scalar(255, 160, 80)},
        {2, 31, "raise_l_i_eyebrow", cv::Scalar(120, 255, 120)},
        {2, 32, "raise_r_i_eyebrow", cv::Scalar(255, 120, 255)},
    };
    std::vector<ChartLane> lanes = {{"jaw, MNS", {}}, {"lips, MNS", {}}, {"brows, ENS", {}}};
    for (const Pick& pick : picks) {
        // The label joins number and name, as in "3 open_jaw". Each track gets one value per FAP
        // frame, in frame order.
        ChartTrack track {std::to_string(pick.fap) + " " + pick.name, pick.colour, {}};
        for (size_t k = 0; k < stream.frames.size(); ++k)
            track.values.push_back(fapChange(stream, static_cast<int>(k), pick.fap));
        lanes[pick.lane].tracks.push_back(track);
    }
    return lanes;
}

// Draws the text twice, a thick black outline and then thin white letters, so that it can be read
// on light and dark pictures; in the other order the black would cover the white. The position is
// the left end of the baseline, so the letters stand above it.
void caption(cv::Mat& image, const std::string& text, cv::Point at)
{
    cv::putText(image, text, at, cv::FONT_HERSHEY_SIMPLEX, 0.45, cv::Scalar(0, 0, 0), 3,
                cv::LINE_AA);
    cv::putText(image, text, at, cv::FONT_HERSHEY_SIMPLEX, 0.45, cv::Scalar(255, 255, 255), 1,
                cv::LINE_AA);
}

// The frame-0 face's bounding box corners and centre, in pixels: the points
// the head motion carries along.
std::vector<PixelPoint> headBoxPoints(const LandmarkSet& face, int width, int height)
{
    // The start values lie far outside a picture on the wrong side, so the first point replaces
    // all four.
    double left = 1e9, right = -1e9, top = 1e9, bottom = -1e9;
    for (const LandmarkPoint& p : face.point) {
        left = std::min(left, p.x * width);
        right = std::max(right, p.x * width);
        top = std::min(top, p.y * height);
        bottom = std::max(bottom, p.y * height);
    }
    // drawHeadTrack relies on this order: 0 to 3 go round the box and can be joined as a closed
    // outline, and 4 is the centre. A box from (100, 60) to (200, 180) has its centre at (150,
    // 120).
    return {{left, top},
            {right, top},
            {right, bottom},
            {left, bottom},
            {(left + right) / 2, (top + bottom) / 2}};
}

// Needs an entry in track for each frame from 0 to the given one, with the points in the order of
// headBoxPoints.
void drawHeadTrack(cv::Mat& panel, const std::vector<std::vector<PixelPoint>>& track, int frame)
{
    const std::vector<PixelPoint>& box = track[frame];
    std::vector<cv::Point> corners;
    for (int i = 0; i < 4; ++i)
        corners.push_back({cvRound(box[i].x), cvRound(box[i].y)});
    cv::polylines(panel, corners, true, cv::Scalar(255, 255, 0), 1, cv::LINE_AA);
    // The whole path is drawn again for each frame, because the left panel is painted over every
    // time. Frame 3 draws three pieces, 0-1, 1-2 and 2-3; frame 0 draws none and shows just the
    // dot.
    for (int k = 1; k <= frame; ++k) {
        const PixelPoint& a = track[k - 1][4];
        const PixelPoint& b = track[k][4];
        cv::line(panel, {cvRound(a.x), cvRound(a.y)}, {cvRound(b.x), cvRound(b.y)},
                 cv::Scalar(0, 255, 255), 1, cv::LINE_AA);
    }
    cv::circle(panel, {cvRound(box[4].x), cvRound(box[4].y)}, 3, cv::Scalar(0, 255, 255),
               cv::FILLED, cv::LINE_AA);
}

// Stops at the first failure; files already written by then stay in place.
FileResult writePointFiles(const FapviewOptions& options, const std::vector<LandmarkSet>& faces)
{
    // With an error_code the call reports a failure without throwing, and a directory that already
    // exists is not a failure.
    std::error_code failure;
    fs::create_directories(options.pointsDir, failure);
    if (failure)
        return {FileStatus::WriteFailed,
                "cannot create " + options.pointsDir + ": " + failure.message()};
    for (size_t k = 0; k < faces.size(); ++k) {
        const FileResult written =
            writeLandmarkFile(pointFile(options, static_cast<int>(k)), faces[k]);
        if (!written.ok())
            return written;
    }
    return fileOk();
}

} // namespace

int runFapview(const FapviewOptions& options, FILE* logFile)
{
    ProgramLog log(logFile, "fapview");
    Inputs in;
    if (!loadInputs(options, in, log))
        return 1;
    const int frames = static_cast<int>(in.fap.frames.size());

    FaceMotionPlan plan;
    planFaceMotion(in.table, in.fap, plan);
    // All faces are rebuilt up front, so a stream that moves a point too far is refused before any
    // output exists and not halfway through the video.
    std::vector<LandmarkSet> faces(frames);
    for (int k = 0; k < frames; ++k)
        reconstructFace(in.neutral, in.fap, k, in.table, plan, faces[k]);
    FileResult checked =
        refuseFacesOffThePicture(fapPath(options.layout, options.sentence), in.fap, faces);
    if (checked.ok())
        checked = checkOutputs(options, in);
    if (!checked.ok())
        return log.fail(checked.message);

    if (!options.pointsDir.empty()) {
        const FileResult written = writePointFiles(options, faces);
        if (!written.ok())
            return log.fail(written.message);
    }

    const std::string videoFile = videoPath(options.layout, options.sentence);
    cv::VideoCapture source;
    // Neither a missing nor an unreadable video stops the run; isOpened decides below between the
    // video's size and the default one.
    if (fs::exists(videoFile))
        source.open(videoOpenName(videoFile), cv::CAP_FFMPEG);
    int width = kDefaultWidth, height = kDefaultHeight;
    if (source.isOpened()) {
        width = static_cast<int>(source.get(cv::CAP_PROP_FRAME_WIDTH));
        height = static_cast<int>(source.get(cv::CAP_PROP_FRAME_HEIGHT));
    } else {
        log.line("no readable video %s: drawing on a %dx%d blank picture", videoFile.c_str(), width,
                 height);
    }

    // Depends on the final picture size, so it follows the opening of the video. It stays empty
    // without usable gesture records, and the loop and the summary test for that.
    std::vector<std::vector<PixelPoint>> headTrack;
    if (!in.gestures.empty())
        headTrack =
            trackHeadPoints(headBoxPoints(in.neutral, width, height), in.gestures, width, height);

    // Three fifths of the picture height, rounded up to an even number, but at least 180. A height
    // of 240 gives 144 and so 180; 480 gives 288; 485 gives 291, rounded up to 292. With an even
    // picture height the canvas height is even too.
    const int chartHeight = std::max(180, (height * 3 / 5 + 1) / 2 * 2);
    const cv::Size canvasSize(2 * width, height + chartHeight);
    // Drawn once for the whole sentence. The loop copies it into the canvas for each frame and
    // draws the cursor on the copy, so no old cursor is left behind.
    cv::Mat chart(chartHeight, 2 * width, CV_8UC3);
    drawStripChart(chart, chartLanes(in.fap));

    // The writer puts the video under a temporary name and renames it over
    // --out once it is whole: a failed run leaves the earlier video as it was.
    AvWriterSettings settings;
    settings.path = options.videoOut;
    settings.width = canvasSize.width;
    settings.height = canvasSize.height;
    settings.frameRate = in.fap.frameRate;
    // Null stands for no sound track. Otherwise the pointer leads into in, which is declared
    // before the writer and so outlives it.
    settings.audio = in.sound.from.empty() ? nullptr : &in.sound.clip;
    AvWriter writer;
    std::string problem;
    if (!writer.open(settings, problem))
        return log.fail(problem);
    // Every return below removes the picture it has not published.
    struct Cleanup {
        // The destructor also runs when an exception leaves the function, which the return
        // statements alone would not cover.
        std::vector<std::string> paths;
        ~Cleanup()
        {
            for (const std::string& path : paths)
                std::remove(path.c_str());
        }
    } cleanup;
    const std::string stillTemporary = options.still.empty() ? "" : temporaryName(options.still);

    const PanelMapping picture = pictureMapping(width, height);
    // Built from the frame-0 face and used for both outlines on the right, so the view stays still
    // and the rebuilt face is seen moving against the neutral one.
    const PanelMapping zoomed = faceMapping(in.neutral, width, height, cv::Size(width, height));
    cv::Mat canvas(canvasSize, CV_8UC3);
    // Frames count from 0: with 100 frames the default is 99, and --still-frame 100 is refused.
    const int stillFrame = options.stillFrame < 0 ? frames - 1 : options.stillFrame;
    if (!options.still.empty() && stillFrame >= frames)
        return log.fail("still frame " + std::to_string(stillFrame) + " is beyond the last frame " +
                        std::to_string(frames - 1));
    cv::Mat frameImage;
    // Once true it stays true, so no further reads are tried. It starts true without a video,
    // which keeps the message about an early end for videos that did open.
    bool videoEnded = !source.isOpened();
    int sourceFrames = 0, landmarkFrames = 0;
    for (int k = 0; k < frames; ++k) {
        // Both panels are views into the canvas, not copies, so drawing on them fills the picture
        // that goes to the writer.
        cv::Mat left = canvas(cv::Rect(0, 0, width, height));
        cv::Mat right = canvas(cv::Rect(width, 0, width, height));
        // The size test matters: copyTo gives a destination of another size new memory, and left
        // would then no longer be part of the canvas.
        if (!videoEnded && source.read(frameImage) && frameImage.size() == left.size()) {
            frameImage.copyTo(left);
            ++sourceFrames;
        } else {
            if (!videoEnded && source.isOpened())
                log.line("the video %s ends before frame %d: blank from there", videoFile.c_str(),
                         k);
            videoEnded = true;
            left.setTo(cv::Scalar(40, 40, 40));
        }
        LandmarkSet input;
        const std::string inputFile = landmarkPath(options.layout, options.sentence, k);
        // A frame without a landmark file is drawn without dots, but a file that opens and cannot
        // be read properly ends the run.
        const FileResult read = readLandmarkFile(inputFile, input);
        if (read.ok()) {
            drawFacePoints(left, input, picture, cv::Scalar(0, 255, 0));
            ++landmarkFrames;
        } else if (read.status != FileStatus::CannotOpen)
            return log.fail(read.message);
        if (!headTrack.empty())
            drawHeadTrack(left, headTrack, k);
        caption(left, "frame " + std::to_string(k), {6, 18});

        right.setTo(cv::Scalar(30, 30, 30));
        // The neutral face goes first so that the rebuilt one lies on top. Colours are in OpenCV's
        // order of blue, green, red, which makes this one blue.
        drawFaceLines(right, in.neutral, zoomed, cv::Scalar(200, 130, 40), 1);
        drawFaceLines(right, faces[k], zoomed, cv::Scalar(255, 255, 255), 1);
        caption(right, "face from the FAPs (blue: frame 0)", {6, 18});

        cv::Mat below = canvas(cv::Rect(0, height, 2 * width, chartHeight));
        chart.copyTo(below);
        drawChartCursor(below, k, frames);

        // The step, the number of bytes from one row to the next, goes along with the data because
        // it describes how the rows lie in memory.
        if (!writer.writeFrame(canvas.data, canvas.step, problem))
            return log.fail(problem);
        if (!options.still.empty() && k == stillFrame) {
            // Listed before the picture is saved, so that a half-written file is removed as well.
            cleanup.paths.push_back(stillTemporary);
            if (!saveStillPicture(stillTemporary, options.still, canvas, problem))
                return log.fail(problem);
        }
        // With 60 frames this reports after 25, 50 and 60; a total that is a multiple of 25 still
        // gets a single last line.
        if ((k + 1) % 25 == 0 || k + 1 == frames)
            log.line("frame %d of %d", k + 1, frames);
    }
    // What reached the disk, read back: a video that falls short is removed.
    MediaSummary written;
    uintmax_t bytes = 0;
    if (!finishVideo(writer, options.videoOut, frames, written, bytes, problem))
        return log.fail(problem);
    // The picture goes under its name with the video, not before: a failed
    // run changes neither.
    if (!options.still.empty()) {
        const FileResult published = publishOutput(stillTemporary, options.still);
        // Right in both cases: after a successful rename the temporary name is gone, and after a
        // failed one publishOutput has removed the file.
        cleanup.paths.clear();
        if (!published.ok())
            return log.fail(published.message);
    }

    // Without --points the last two strings are empty and the line ends at the bracket. The byte
    // count is a uintmax_t, which is what %ju expects.
    log.line("%s: %d frames at %.2f fps (%d from the video, %d with landmarks%s), %s -> %s (%s, "
             "%dx%d, %ju bytes)%s%s",
             sentenceName(options.sentence).c_str(), frames, in.fap.frameRate, sourceFrames,
             landmarkFrames, headTrack.empty() ? ", no head motion" : ", head motion drawn",
             describeSoundTrack(in.sound, written).c_str(), options.videoOut.c_str(),
             writer.codecNames().c_str(), canvasSize.width, canvasSize.height,
             bytes, options.pointsDir.empty() ? "" : "; points in ",
             options.pointsDir.c_str());
    return 0;
}
