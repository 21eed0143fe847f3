/*
 * Turns one sentence's video into per-frame landmark files, a calibration file and a tab-separated
 * report inside the sentence tree. A run checks its inputs, decodes a first frame, takes the
 * tree's lock, prepares the directories and loads the model; then each frame from the reader goes
 * through the follower, whose state carries the face from frame to frame. The session outlives a
 * run, so sentences of one batch can share the lock and the loaded model. The order matters:
 * nothing goes into the tree before the lock is held, and the video itself is placed only after a
 * face and the calibration frame have been found.
 */
#include "facemarks_run.h"

#include <cmath>
#include <filesystem>
#include <string>
#include <time.h>

#include <opencv2/imgproc.hpp>

#include "calibration_points.h"
#include "face_model.h"
#include "facemarks_inputs.h"
#include "frame_reader.h"
#include "formats/calibration_file.h"
#include "formats/landmark_file.h"
#include "formats/text_file.h"
#include "formats/output_path.h"
#include "formats/whole_file.h"
#include "decode_errors.h"
#include "tree_lock.h"
#include "landmark_mapping.h"
#include "landmark_writer.h"
#include "progress_line.h"
#include "formats/sentence_layout.h"
#include "video_placement.h"
#include "media_log.h"
#include "video_reader.h"

namespace {

// Processor time of the whole process, all threads together, so a difference of two readings can
// exceed the elapsed time.
double processorSeconds()
{
    timespec t;
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

std::string reportPath(const FacemarksOptions& options)
{
    if (!options.report.empty())
        return options.report;
    return landmarkDirectory(options.layout) + "/" + sentenceName(options.sentence) +
           "_facemarks.tsv";
}

// Adds one row whose fields must match the header in runFacemarks. A missing value leaves its
// field empty but keeps its tab: a kept frame without score or box still has 11 tabs, hence 12
// columns. `box` is null for kept frames.
void appendReportLine(std::string& report, int frame, const FrameFace& face, const FaceBox* box,
                      bool decodeErrors)
{
    // `n` is the length so far, where the next field starts. A new column must still fit into
    // these 256 characters.
    char line[256];
    int n = std::snprintf(line, sizeof line, "%d\t%s\t%s\t", frame, boxSourceName(face.source),
                          detectorRunName(face.detector));
    // No tab here: the one before the score is already written, and the box columns bring the one
    // after it.
    if (face.scored)
        n += std::snprintf(line + n, sizeof line - n, "%.3f", face.score);
    if (box)
        n += std::snprintf(line + n, sizeof line - n, "\t%.1f\t%.1f\t%.1f\t%.1f", box->left,
                           box->top, box->width, box->height);
    else
        n += std::snprintf(line + n, sizeof line - n, "\t\t\t\t");
    if (face.source != BoxSource::Kept)
        n += std::snprintf(line + n, sizeof line - n, "\t%.3f", face.fit);
    else
        n += std::snprintf(line + n, sizeof line - n, "\t");
    n += std::snprintf(line + n, sizeof line - n, "\t%d", face.doubtful ? 1 : 0);
    if (box)
        std::snprintf(line + n, sizeof line - n, "\t%.3f", face.widening);
    else
        std::snprintf(line + n, sizeof line - n, "\t");
    report += line;
    // Last on the line, so readers of the earlier columns are not moved.
    report += decodeErrors ? "\t1\n" : "\t0\n";
}

// The tree's lock file: one facemarks run per tree at a time.
std::string lockPath(const FacemarksOptions& options)
{
    // An empty root means the current directory, so the slash is left out: root "tree" gives
    // "tree/.facemarks.lock", no root gives ".facemarks.lock".
    return (options.layout.root.empty() ? std::string() : options.layout.root + "/") +
           ".facemarks.lock";
}

// The tree's directories, and facereel's cascade when the tree has none.
bool prepareTree(const FacemarksOptions& options, FILE* err)
{
    for (const std::string& dir : layoutDirectories(options.layout)) {
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
        // A directory that already exists is no error, so a tree can be prepared again for each
        // sentence.
        if (ec) {
            facemarksFail(err, "cannot create directory %s: %s", dir.c_str(), ec.message().c_str());
            return false;
        }
    }
    const std::string cascade = cascadePath(options.layout);
    // A cascade already in the tree is kept as it is, even if options.cascade names another.
    if (fileExists(cascade))
        return true;
    std::string text;
    const FileResult read = loadTextFile(options.cascade, text);
    if (!read.ok()) {
        // facereel names the missing cascade when it runs; the landmarks are
        // still worth writing.
        std::fprintf(err,
                     "facemarks: warning: no face cascade for facereel (%s; Debian package "
                     "opencv-data)\n",
                     read.message.c_str());
        return true;
    }
    // Unlike a cascade that cannot be read, one that cannot be written ends the run.
    const FileResult written = writeFileWhole(cascade, text);
    if (!written.ok()) {
        facemarksFail(err, "%s", written.message.c_str());
        return false;
    }
    return true;
}

} // namespace

// A run on its own: the session lives for this call only, so neither lock nor model is carried to
// a later one.
int runFacemarks(const FacemarksOptions& options, const FollowSettings& settings, FILE* err,
                 FacemarksCounts& counts)
{
    FacemarksSession session;
    return runFacemarks(options, settings, err, counts, session);
}

// Returns 0, or a non-zero status after a failure line on `err`. Of the failures here, only a
// model that does not load and a lock refused in a shared tree set session.stopped; after the
// others a batch goes on with its next sentence.
int runFacemarks(const FacemarksOptions& options, const FollowSettings& settings, FILE* err,
                 FacemarksCounts& counts, FacemarksSession& session)
{
    counts = FacemarksCounts {};
    if (const int status = checkFacemarksInputs(options, err))
        return status;

    // FFmpeg's own lines stay out of standard error: the run reports in its
    // own words, and counts the decoder's errors (decode_errors.h).
    quietenMediaLibraries();
    // Has to come before the video is opened, since the first frame's errors are read from this
    // count below.
    countDecodeErrors();
    VideoReader video;
    BgrPicture first;
    bool firstHadErrors = false;
    if (video.open(videoOpenName(options.video))) {
        // The first frame is decoded before the reader exists, so its errors are found here as a
        // difference of the count and handed to the reader with the picture.
        const unsigned long errorsBefore = decodeErrorCount();
        video.read(first);
        firstHadErrors = decodeErrorCount() != errorsBefore;
    }
    // A video that does not open leaves `first` without data too, so both failures end here.
    if (!first.data)
        return facemarksFail(err, "cannot read video %s: no frame could be decoded",
                             options.video.c_str());
    // The turned size, as the frames come.
    const bool turned = video.rotation() == 90 || video.rotation() == 270;
    // A 1920x1080 picture turned by 90 degrees gives width 1080 and height 1920. Every later frame
    // is held to this size.
    const int width = turned ? first.height : first.width;
    const int height = turned ? first.width : first.height;
    const double countProperty = video.announcedFrames();
    // 0 stands for an unknown count; it switches off the early check below and the comparison at
    // the end.
    const int expected = countProperty > 0 ? static_cast<int>(countProperty) : 0;
    // Frames count from 0, so of 300 announced frames 299 is the last allowed. This spares a long
    // run; the loop's end checks again against the frames really decoded.
    if (expected > 0 && options.calibrationFrame >= expected)
        return facemarksFail(err, "calibration frame %d is past the end of %s (%d frames)",
                             options.calibrationFrame, options.video.c_str(), expected);
    // From here the video is the reader's: the next frames are decoded
    // while the tree is prepared and the models load.
    FrameReader reader(video, first, framesAhead(width, height), firstHadErrors);

    // The lock comes before anything is written into the tree.
    std::string how, error;
    // The lock file lies in the root, which may not exist yet. The error code only keeps the call
    // from throwing; it is not looked at.
    if (!options.layout.root.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(options.layout.root, ec);
    }
    const std::string lock = lockPath(options);
    // The next sentence of the same tree finds its lock still held and skips this. For another
    // tree the old lock goes first, and lockedPath is emptied before the attempt so that a refused
    // lock does not leave the old path standing as held.
    if (session.lockedPath != lock) {
        session.lock.release();
        session.lockedPath.clear();
        if (!session.lock.take(lock, error)) {
            // In one shared tree no later sentence could write either.
            session.stopped = !session.treePerSentence;
            return facemarksFail(err, "%s", error.c_str());
        }
        session.lockedPath = lock;
    }

    // No output may be one of the inputs, whatever its name.
    InputFiles inputs;
    inputs.add(options.video);
    inputs.add(options.model);
    const std::string report = reportPath(options);
    // Both names are checked before prepareTree writes anything. The landmark files' names are not
    // in this list; their writer gets `inputs` itself.
    for (const auto& output : {std::make_pair(report, "report"),
                               std::make_pair(calibrationPath(options.layout), "calibration file")}) {
        const FileResult checked = refuseInputAsOutput(output.first, inputs, output.second);
        if (!checked.ok())
            return facemarksFail(err, "%s", checked.message.c_str());
    }

    if (!prepareTree(options, err))
        return 1;

    // Once loaded, the model serves every later run of the session; options.model is not compared
    // again.
    if (!session.modelLoaded) {
        if (!session.model.load(options.model, error)) {
            session.stopped = true;
            return facemarksFail(err, "%s", error.c_str());
        }
        session.modelLoaded = true;
        if (!session.model.notice().empty())
            facemarksFail(err, "%s", session.model.notice().c_str()); // a note only: the run goes on
    }
    FaceModel& model = session.model;
    // Set on every run, because the model keeps the setting of the run before.
    model.setSubpixel(options.subpixel);

    // A fresh state for each video, so that no face is carried over from the sentence before.
    FollowState state;
    FrameFace face;
    LandmarkSet layout;
    std::string reportText = "frame\tsource\tdetector\tscore\tbox_left\tbox_top\tbox_width\tbox_"
                             "height\tfit\tdoubtful\twidening\tdecode_errors\n";
    int& decodeErrorFrames = counts.decodeErrors;
    int waiting = 0; // frames before the first face, written once it is found
    bool calibrated = false;
    LandmarkWriter writer(inputs);
    ProgressLine progress;
    startProgress(progress, err, expected);
    // Taken after the model has loaded, so loading counts in neither the elapsed nor the processor
    // time.
    const double cpuStart = processorSeconds();

    const cv::Mat* next;
    for (int k = 0; (next = reader.next()) != nullptr; ++k) {
        const cv::Mat& gray = *next;
        // The calibration and the landmarks are mapped with one width and height for the whole
        // video, so a change of size ends the run.
        if (gray.cols != width || gray.rows != height)
            return facemarksFail(err, "frame %d of %s is %dx%d, the first was %dx%d", k,
                                 options.video.c_str(), gray.cols, gray.rows, width, height);
        // Must be read before followFace, which updates the state.
        const bool hadFace = state.haveFace;
        followFace(model, gray, settings, state, face);
        ++counts.frames;
        // A box the search about the followed box gave is no search for the
        // face: neither a re-detection nor a check.
        const bool searched = face.detector != DetectorRun::None && face.detector != DetectorRun::Box;
        if (face.source == BoxSource::Kept) {
            ++counts.kept;
        } else {
            ++counts.withFace;
            // The first detection is not a re-detection. The count goes up inside the condition,
            // before `searched` is tested, so a detection without a search still counts as
            // detected. Three searched detections give detected 3, redetected 2.
            if (face.source == BoxSource::Detected && ++counts.detected > 1 && searched)
                ++counts.redetected;
        }
        // A search made although a face was already being followed.
        if (hadFace && searched)
            ++counts.checks;
        if (face.doubtful)
            ++counts.doubtful;
        if (face.fitFailed)
            ++counts.failedFits;
        const bool decodeErrors = reader.lastHadErrors();
        decodeErrorFrames += decodeErrors;
        appendReportLine(reportText, k, face, face.source == BoxSource::Kept ? nullptr : &state.box,
                         decodeErrors);

        if (k == options.calibrationFrame) {
            // The calibration needs points measured in this very frame; a kept face would supply
            // older ones, or none.
            if (face.source == BoxSource::Kept)
                return facemarksFail(err, "no face found in calibration frame %d of %s", k,
                                     options.video.c_str());
            CalibrationPoints calibration;
            calibrationFromFace(state.points, width, height, calibration);
            const FileResult written =
                writeCalibrationFile(calibrationPath(options.layout), calibration);
            if (!written.ok())
                return facemarksFail(err, "%s", written.message.c_str());
            calibrated = true;
        }

        if (face.source == BoxSource::Kept && counts.withFace == 0) {
            // With the first face in frame 3, frames 0 to 2 raise `waiting` to 3, and frame 3 then
            // writes files 0 to 3 with the same landmarks. Later kept frames go to the other
            // branch and get a file each.
            ++waiting; // nothing to keep yet
        } else {
            mapToLayout(state.points, width, height, layout);
            // Frames before the first face get its landmarks.
            for (int j = k - waiting; j <= k; ++j)
                writer.write(landmarkPath(options.layout, options.sentence, j), layout);
            waiting = 0;
        }
        // Asked on each frame, so a failed write ends the run without decoding the rest of the
        // video.
        if (writer.failure(error))
            return facemarksFail(err, "%s", error.c_str());

        showProgress(progress, k + 1);
    }
    // Finished before the times are taken, so they include the writing.
    if (!writer.finish(error))
        return facemarksFail(err, "%s", error.c_str());
    counts.seconds = secondsSinceStart(progress);
    counts.cpuSeconds = processorSeconds() - cpuStart;
    endProgress(progress);

    // A report that is no regular file (/dev/stdout, a FIFO a process reads)
    // is written through, never replaced.
    const FileResult reported = writeFileOrThrough(report, reportText);
    if (!reported.ok())
        return facemarksFail(err, "%s", reported.message.c_str());
    // Tested after the report is written, so a video without a face still leaves its report to
    // look at.
    if (counts.withFace == 0)
        return facemarksFail(err, "no face found in any of the %d frames of %s", counts.frames,
                             options.video.c_str());
    // Reached when the video announced no count or held fewer frames than it announced, such as
    // calibration frame 50 with 40 decoded.
    if (!calibrated)
        return facemarksFail(err, "calibration frame %d is past the end of %s (%d frames)",
                             options.calibrationFrame, options.video.c_str(), counts.frames);
    // The video goes into the tree only now: a file that merely decodes (a
    // text file does, as a picture of its characters) but holds no face is
    // not left in the tree as the sentence's video.
    const std::string placedVideo = videoPath(options.layout, options.sentence);
    if (!placeVideo(options.video, placedVideo, how, error))
        return facemarksFail(err, "%s", error.c_str());
    // The tree's name can differ from the given one, so opening is tried again under the name
    // later readers will use.
    if (!videoOpens(placedVideo))
        return facemarksFail(err, "%s (from %s) does not open as a video under the tree's name",
                             placedVideo.c_str(), options.video.c_str());
    if (decodeErrorFrames > 0)
        std::fprintf(err,
                     "facemarks: warning: %d frames of %s decoded with errors (a damaged or cut "
                     "file): their landmarks may be off; the report's decode_errors column "
                     "marks them\n",
                     decodeErrorFrames, options.video.c_str());
    // A warning only: the outputs are complete for the frames that were decoded, and the status
    // stays 0.
    if (expected > 0 && expected != counts.frames)
        std::fprintf(err,
                     "facemarks: warning: %s announces %d frames but %d could be decoded; "
                     "facereel reads as many landmark files as the video announces\n",
                     options.video.c_str(), expected, counts.frames);

    const double fps = counts.seconds > 0 ? counts.frames / counts.seconds : 0;
    // Tracked frames are those with a face that were not detected: of 300 frames, 290 with a face
    // and 4 detected give 286 tracked and 10 without.
    std::fprintf(err,
                 "facemarks: %s: %d frames, %d with a face (%d detected, %d tracked), %d without, "
                 "%d doubtful, %d re-detections, %d checks, %d failed fits, %d decoded with errors, "
                 "%.1f fps; video %s\n",
                 sentenceName(options.sentence).c_str(), counts.frames, counts.withFace,
                 counts.detected, counts.withFace - counts.detected, counts.kept, counts.doubtful,
                 counts.redetected, counts.checks, counts.failedFits, decodeErrorFrames, fps,
                 how.c_str());
    std::fflush(err);
    return 0;
}
