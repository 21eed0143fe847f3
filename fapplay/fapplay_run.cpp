/*
 * Renders a FAP stream on a face photo and writes it as a video. The inputs are gathered into one
 * Inputs object and checked before the output is opened. The photo then goes into a FacePlayer,
 * and the gesture lines become head displacements for its mesh points. For each frame the loop
 * rebuilds the 72 points from the neutral face, renders them and hands the picture to the writer.
 * At the end the video is read back and a summary line is logged.
 */
#include "fapplay_run.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include "av_writer.h"
#include "cli/console.h"
#include "face_player.h"
#include "face_reconstruction.h"
#include "fap_input.h"
#include "fap/fap_table.h"
#include "formats/gesture_file.h"
#include "head_track.h"
#include "media_summary.h"
#include "photo_calibration.h"
#include "player_steps.h"

namespace fs = std::filesystem;

namespace {


// What the loaders fill and the frame loop reads. It must outlive the writer, whose settings can
// point at the sound clip, and the cropped photo shares the pixels of face.
struct Inputs {
    FapStream fap;
    FapChannel table[kFapCount];
    LandmarkSet neutral;          // fractions of the face picture
    cv::Mat face;                 // BGR, the size the neutral points refer to
    std::string faceName;         // for the summary
    // Empty when no gesture file was given, which later means no head motion.
    std::vector<GestureRecord> gestures;
    SoundTrack sound;
};

bool loadFap(const FapplayOptions& options, Inputs& in, ProgramLog& log)
{
    const std::string file =
        options.fapFile.empty() ? fapPath(options.layout, options.sentence) : options.fapFile;
    const FileResult read = readReplayableFap(file, in.fap);
    if (!read.ok()) {
        log.fail(read.message);
        return false;
    }
    return true;
}

// Fills the neutral points, the picture and the FAP table. They belong together, because the
// points are fractions of this picture and the table is built from face units that suit the same
// choice of photo or sentence.
bool loadFace(const FapplayOptions& options, Inputs& in, ProgramLog& log)
{
    const bool photo = !options.face.empty();
    const std::string pointsFile =
        photo ? options.facePoints : landmarkPath(options.layout, options.sentence, 0);
    FileResult read = readLandmarkFile(pointsFile, in.neutral);
    if (!read.ok()) {
        log.fail(read.message);
        return false;
    }
    for (int j = 0; j < kLandmarkCount; ++j) {
        const LandmarkPoint& p = in.neutral.point[j];
        // A NaN fails this negated test too. Both limits are accepted here, while the mesh later
        // checks the pixel positions more strictly: a fraction of 1 scales to x = width, which is
        // past the last pixel.
        if (!(p.x >= 0 && p.x <= 1 && p.y >= 0 && p.y <= 1)) {
            char text[200];
            std::snprintf(text, sizeof text,
                          "point %d (%.4f, %.4f) lies outside the picture (fractions 0 to 1)",
                          j, p.x, p.y);
            log.fail(malformed(pointsFile, j + 1, text).message);
            return false;
        }
    }

    if (photo) {
        // Whether imread throws or returns an empty picture, the result is an empty face and the
        // one message below.
        try {
            in.face = cv::imread(options.face, cv::IMREAD_COLOR);
        } catch (const cv::Exception&) {
        }
        in.faceName = options.face;
        if (in.face.empty()) {
            log.fail("cannot read the face picture " + options.face);
            return false;
        }
    } else {
        const std::string video = videoPath(options.layout, options.sentence);
        cv::VideoCapture source;
        // A missing file leaves the source closed, so it ends in the same message as a video that
        // cannot be decoded.
        if (fs::exists(video))
            source.open(videoOpenName(video), cv::CAP_FFMPEG);
        if (!source.isOpened() || !source.read(in.face) || in.face.empty()) {
            log.fail("cannot read frame 0 of the video " + video);
            return false;
        }
        in.faceName = video + " frame 0";
    }
    // The points are fractions of the picture and the face units are taken
    // from the points in pixels of this picture, so a scaled face moves the
    // same in FAP units and by more (or fewer) pixels.
    if (options.scale != 1) {
        // At 0.125 a 720x528 face becomes 90x66. At least 2 pixels are kept a side, because the
        // later cut to an even size would turn 1 into 0.
        const cv::Size size(std::max(2, static_cast<int>(std::lround(in.face.cols * options.scale))),
                            std::max(2, static_cast<int>(std::lround(in.face.rows * options.scale))));
        cv::resize(in.face, in.face, size, 0, 0,
                   options.scale > 1 ? cv::INTER_CUBIC : cv::INTER_AREA);
    }

    // The face units: the photo's own proportions, or the sentence's
    // calibration (the speaker the stream was measured on).
    CalibrationPoints calibration;
    // Names the file behind the face units, so that a zero unit is blamed on the landmark file or
    // on the calibration file, whichever was used.
    std::string unitsFrom = pointsFile;
    if (photo) {
        calibrationFromLandmarks(in.neutral, calibration);
    } else {
        unitsFrom = calibrationPath(options.layout);
        read = readCalibrationFile(unitsFrom, calibration);
        if (!read.ok()) {
            log.fail(read.message);
            return false;
        }
    }
    FapuSet fapus;
    computeFapus(calibration.point, fapus);
    if (const char* unit = zeroFapuName(fapus)) {
        log.fail("face points " + unitsFrom + " give a FAPU of 0 (" + unit +
                 "): two points coincide");
        return false;
    }
    buildFapTable(in.table, fapus);
    return true;
}

// Must run after loadFap, since the number of gesture lines is compared with the frames already
// loaded. No file is a success that leaves the gestures empty.
bool loadGestures(const FapplayOptions& options, Inputs& in, ProgramLog& log)
{
    if (options.gestureFile.empty())
        return true;
    const FileResult read = readGestureFile(options.gestureFile, in.gestures);
    if (!read.ok()) {
        log.fail(read.message);
        return false;
    }
    if (!gesturesFitStream(in.gestures, in.fap.frames.size())) {
        log.fail("gesture file " + options.gestureFile + " has " +
                 std::to_string(in.gestures.size()) + " lines for " +
                 std::to_string(in.fap.frames.size()) +
                 " FAP frames (one per frame, positions 1, 2, ... needed)");
        return false;
    }
    return true;
}

// The head motion of every frame as a displacement of each mesh point that
// moves with the head (the face and the ring), from the neutral mesh carried
// by the gesture lines.
std::vector<std::vector<cv::Point2f>> headShifts(const FaceMesh& mesh,
                                                 const std::vector<GestureRecord>& gestures,
                                                 cv::Size picture)
{
    // Only the points before the border are tracked, in mesh order, so that entry i of a shift
    // belongs to mesh point i as renderFace expects.
    std::vector<PixelPoint> start;
    for (int i = 0; i < mesh.borderBegin; ++i)
        start.push_back({mesh.points[i].x, mesh.points[i].y});
    const auto track = trackHeadPoints(start, gestures, picture.width, picture.height);
    std::vector<std::vector<cv::Point2f>> shifts(track.size());
    for (size_t k = 0; k < track.size(); ++k)
        for (size_t i = 0; i < start.size(); ++i)
            shifts[k].push_back({static_cast<float>(track[k][i].x - start[i].x),
                                 static_cast<float>(track[k][i].y - start[i].y)});
    return shifts;
}

} // namespace

int runFapplay(const FapplayOptions& options, FILE* logFile)
{
    ProgramLog log(logFile, "fapplay");
    Inputs in;
    // The chain stops at the first loader that fails, and each has logged its reason by then.
    // Without a sentence number there is no video to take sound from, which the empty name tells
    // loadPlayerSound.
    if (!loadFap(options, in, log) || !loadFace(options, in, log) ||
        !loadGestures(options, in, log) ||
        !loadPlayerSound(options.audio, options.noAudio,
                         options.sentence >= 0 ? videoPath(options.layout, options.sentence) : "",
                         in.sound, log))
        return 1;
    const int frames = static_cast<int>(in.fap.frames.size());
    // With 250 frames, -1 selects frame 249. A frame beyond the end is refused here, before any
    // output is begun.
    const int stillFrame = options.stillFrame < 0 ? frames - 1 : options.stillFrame;
    if (!options.still.empty() && stillFrame >= frames)
        return log.fail("still frame " + std::to_string(stillFrame) + " is beyond the last frame " +
                        std::to_string(frames - 1));

    // H.264 wants an even size: the last column or row of an odd photo goes.
    const int width = in.face.cols, height = in.face.rows;
    // Clearing the lowest bit turns 721 into 720 and leaves even sizes alone. This is a view into
    // in.face, not a copy.
    const cv::Mat photo = in.face(cv::Rect(0, 0, width & ~1, height & ~1));
    cv::Point2f neutral[kMeshFacePoints];
    for (int j = 0; j < kMeshFacePoints; ++j)
        neutral[j] = cv::Point2f(static_cast<float>(in.neutral.point[j].x * width),
                                 static_cast<float>(in.neutral.point[j].y * height));
    FacePlayer player;
    std::string problem;
    if (!prepareFacePlayer(photo, neutral, player, problem))
        return log.fail((options.face.empty() ? landmarkPath(options.layout, options.sentence, 0)
                                              : options.facePoints) +
                        ": " + problem);
    // Comes after the player is prepared, because the shifts are computed for the points of its
    // mesh.
    const auto shifts = in.gestures.empty()
                            ? std::vector<std::vector<cv::Point2f>>()
                            : headShifts(player.mesh, in.gestures, photo.size());

    AvWriterSettings settings;
    settings.path = options.videoOut;
    settings.width = photo.cols;
    settings.height = photo.rows;
    settings.frameRate = in.fap.frameRate;
    settings.audio = in.sound.from.empty() ? nullptr : &in.sound.clip;
    AvWriter writer;
    if (!writer.open(settings, problem))
        return log.fail(problem);

    FaceMotionPlan plan;
    // Made once from the whole stream before the loop, then used for every frame.
    planFaceMotion(in.table, in.fap, plan);
    LandmarkSet face;
    cv::Point2f points[kMeshFacePoints];
    cv::Mat frame;
    for (int k = 0; k < frames; ++k) {
        // Starts from the neutral face each time, so rounding in one frame's points is not carried
        // into the next by this loop.
        reconstructFace(in.neutral, in.fap, k, in.table, plan, face);
        for (int j = 0; j < kMeshFacePoints; ++j)
            points[j] = cv::Point2f(static_cast<float>(face.point[j].x * width),
                                    static_cast<float>(face.point[j].y * height));
        // A null shift leaves the ring at its neutral place, so only the face itself moves.
        renderFace(player, points, shifts.empty() ? nullptr : &shifts[k], frame);
        if (!writer.writeFrame(frame.data, frame.step, problem))
            return log.fail(problem);
        // Saved from the rendered frame, so the picture has none of the video encoder's losses. A
        // failure here ends the run before the video is finished.
        if (!options.still.empty() && k == stillFrame &&
            !saveStillPicture(options.still, options.still, frame, problem))
            return log.fail(problem);
        // Reports every hundredth frame and the last: 250 frames give lines at 100, 200 and 250.
        if ((k + 1) % 100 == 0 || k + 1 == frames)
            log.line("frame %d of %d", k + 1, frames);
    }
    MediaSummary written;
    uintmax_t bytes = 0;
    // Must come before the summary, which uses the size and the media details it reads back.
    if (!finishVideo(writer, options.videoOut, frames, written, bytes, problem))
        return log.fail(problem);
    // Without a sentence the option rules guarantee a FAP file, and its name without folder and
    // extension is used: data/talk.fap gives talk.
    const std::string name =
        options.sentence >= 0 ? sentenceName(options.sentence) : fs::path(options.fapFile).stem().string();
    const std::string sound = describeSoundTrack(in.sound, written);
    log.line("%s: %d frames at %.2f fps, face from %s, %s%s -> %s (%s, %dx%d, %ju bytes)",
             name.c_str(), frames, in.fap.frameRate, in.faceName.c_str(), sound.c_str(),
             shifts.empty() ? "" : ", head motion applied", options.videoOut.c_str(),
             writer.codecNames().c_str(), photo.cols, photo.rows,
             bytes);
    return 0;
}
