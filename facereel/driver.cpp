#include "driver.h"

#include <new>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>
#include <opencv2/videoio.hpp>

#include "fap/fap_file.h"
#include "fap/fap_measurer.h"
#include "fap/fap_smoother.h"
#include "files/calibration_file.h"
#include "files/gesture_file.h"
#include "files/landmark_file.h"
#include "tracking/face_detection.h"
#include "tracking/head_tracker.h"

namespace {

// Minimum face sizes of the two first-frame searches: the head ellipses are
// placed on the first face of at least 20 px, the skin model samples every
// face of at least 50 px.
constexpr int kHeadFaceSize = 20;
constexpr int kSkinFaceSize = 50;

// An exception text as one line: OpenCV's end with a line break.
std::string oneLine(const char* text)
{
    std::string line = text ? text : "";
    for (char& c : line)
        if (c == '\n' || c == '\r')
            c = ' ';
    while (!line.empty() && line.back() == ' ')
        line.pop_back();
    return line;
}

class SentenceRun {
public:
    SentenceRun(const FacereelOptions& options, Console& console)
        : options_(options)
        , console_(console)
    {
    }

    // Setup up to frame 0 of the FAP file; false when the run must stop, with
    // the exit status in `status_`.
    bool setup();
    // One pass per further frame while the frame count exceeds the index.
    void frameLoop();
    // Closes both outputs (a failed close is a failed run) and the video.
    int finish();

private:
    bool readFrameLandmarks(int frameIndex, LandmarkSet& landmarks);
    bool outputsFailed();
    bool stop(int status)
    {
        status_ = status;
        return false;
    }
    int framePosition() const { return static_cast<int>(capture_.get(cv::CAP_PROP_POS_FRAMES)); }

    const FacereelOptions& options_;
    Console& console_;
    int status_ = 0;
    int sentence_ = 0;
    std::string videoPath_;

    cv::VideoCapture capture_;
    cv::CascadeClassifier cascade_;
    TextOutput gestures_;
    FapFileWriter fapFile_;
    HeadTracker tracker_;
    FapMeasurer measurer_;
    FapSmoother smoother_;
    FapuSet fapus_;

    cv::Mat currentFrame_; // frame just delivered by the capture
    cv::Mat workImage_;    // the previous frame, colour
    cv::Mat prevGray_;     // the previous frame, grey
    cv::Mat currGray_;     // the current frame, grey
};

bool SentenceRun::readFrameLandmarks(int frameIndex, LandmarkSet& landmarks)
{
    const std::string path = landmarkPath(options_.layout, sentence_, frameIndex);
    const FileResult read = readLandmarkFile(path, landmarks);
    if (read.ok())
        return true;
    if (read.status == FileStatus::CannotOpen) {
        // A missing landmark file ends the sentence there: the outputs keep
        // the frames written so far.
        console_.print("couldnt open the landmark file %s\n", path.c_str());
        return stop(0);
    }
    console_.fail("%s", read.message.c_str());
    return stop(1);
}

bool SentenceRun::outputsFailed()
{
    for (const FileResult* written : {&gestures_.status(), &fapFile_.status()})
        if (!written->ok()) {
            console_.fail("%s", written->message.c_str());
            status_ = 1;
            return true;
        }
    return false;
}

bool SentenceRun::setup()
{
    status_ = 1;
    const std::string gesturePathName =
        options_.gestureFile.empty() ? gesturePath(options_.layout) : options_.gestureFile;
    FileResult opened = gestures_.open(gesturePathName);
    if (!opened.ok()) {
        console_.fail("%s", opened.message.c_str());
        return false;
    }

    sentence_ = options_.sentenceNumber;

    CalibrationPoints calibration;
    const std::string calibrationFile = calibrationPath(options_.layout);
    const FileResult read = readCalibrationFile(calibrationFile, calibration);
    if (read.status == FileStatus::CannotOpen) {
        console_.print("couldnt open the fapu file...\n");
        return stop(0);
    }
    if (!read.ok()) {
        console_.fail("%s", read.message.c_str());
        return false;
    }
    computeFapus(calibration.point, fapus_);
    if (const char* unit = zeroFapuName(fapus_)) {
        console_.fail("calibration file %s gives a FAPU of 0 (%s): two points coincide",
                      calibrationFile.c_str(), unit);
        return false;
    }

    const std::string cascadeFile = cascadePath(options_.layout);
    bool cascadeLoaded = false;
    try {
        cascadeLoaded = cascade_.load(cascadeFile);
    } catch (const cv::Exception&) {
        // A file that is no cascade at all makes the reader throw.
    }
    if (!cascadeLoaded) {
        console_.fail("cannot load the face cascade %s", cascadeFile.c_str());
        return false;
    }

    videoPath_ = videoPath(options_.layout, sentence_);
    if (!capture_.open(videoOpenName(videoPath_), cv::CAP_FFMPEG)) {
        console_.fail("cannot open the video %s", videoPath_.c_str());
        return false;
    }

    opened = fapFile_.open(fapPath(options_.layout, sentence_));
    if (!opened.ok()) {
        console_.fail("%s", opened.message.c_str());
        return false;
    }
    fapFile_.writeHeader(capture_.get(cv::CAP_PROP_FPS),
                         static_cast<int>(capture_.get(cv::CAP_PROP_FRAME_COUNT)));

    if (!capture_.read(currentFrame_) || currentFrame_.empty()) {
        console_.fail("the video %s delivers no frame", videoPath_.c_str());
        return false;
    }
    writeZeroGestureLine(gestures_, framePosition());

    // The capture delivers frames top row first: every image is upright as
    // decoded and no flip is made.
    workImage_ = currentFrame_.clone();
    currGray_.create(currentFrame_.size(), CV_8UC1);
    cv::cvtColor(workImage_, prevGray_, cv::COLOR_BGR2GRAY);

    const std::vector<cv::Rect> skinFaces = detectFaces(cascade_, workImage_, kSkinFaceSize);
    const std::vector<cv::Rect> headFaces = detectFaces(cascade_, workImage_, kHeadFaceSize);
    if (headFaces.empty()) {
        // The skin model's lines come first, as they would with a face.
        tracker_.start(workImage_, skinFaces, cv::Rect(), console_);
        console_.fail("no face found in the first frame of %s", videoPath_.c_str());
        return false;
    }
    tracker_.start(workImage_, skinFaces, headFaces[0], console_);

    LandmarkSet firstFrame;
    if (!readFrameLandmarks(0, firstFrame))
        return false;
    measurer_.start(fapus_, firstFrame);

    int values[kFapCount];
    frameZeroValues(measurer_.channels(), values);
    fapFile_.writeFrame(0, values);
    if (outputsFailed())
        return false;
    status_ = 0;
    return true;
}

void SentenceRun::frameLoop()
{
    LandmarkSet current;
    double filtered[kFapCount];
    int values[kFapCount];
    int frameIndex = framePosition();
    while (capture_.get(cv::CAP_PROP_FRAME_COUNT) > frameIndex) {
        console_.print("%d\n", frameIndex);

        if (!capture_.read(currentFrame_) || currentFrame_.empty()) {
            // The count of some containers is an estimate: end the run here.
            console_.fail("the video %s delivered no frame %d (frame count %d); stopping there",
                          videoPath_.c_str(), frameIndex,
                          static_cast<int>(capture_.get(cv::CAP_PROP_FRAME_COUNT)));
            return;
        }
        cv::cvtColor(currentFrame_, currGray_, cv::COLOR_BGR2GRAY);

        if (tracker_.step(workImage_, prevGray_, currGray_, console_))
            writeGestureLine(gestures_, tracker_.motion().a, framePosition());
        else
            writeZeroGestureLine(gestures_, framePosition());

        if (!readFrameLandmarks(frameIndex, current))
            return;
        measurer_.measure(tracker_.motion(), prevGray_.cols, prevGray_.rows, current);

        smoother_.update(measurer_.channels(), tracker_.rotation());
        console_.print("filtered angles: %f %f %f\n", smoother_.filtered(48),
                       smoother_.filtered(49), smoother_.filtered(50));

        smoother_.filteredValues(filtered);
        filteredFrameValues(filtered, values);
        fapFile_.writeFrame(frameIndex, values);
        if (outputsFailed())
            return;

        // Frame k becomes the previous frame. The next read overwrites
        // currentFrame and the next conversion currGray, so swapping the
        // buffers gives the same images as copying without the copies.
        cv::swap(workImage_, currentFrame_);
        cv::swap(prevGray_, currGray_);
        frameIndex = frameIndex + 1;
    }
}

int SentenceRun::finish()
{
    // Closing flushes every line written so far, whatever ended the run.
    for (const FileResult& closed : {gestures_.close(), fapFile_.close()})
        if (!closed.ok() && status_ == 0) {
            console_.fail("%s", closed.message.c_str());
            status_ = 1;
        }
    capture_.release();
    console_.flush();
    return status_;
}

} // namespace

int runFacereel(const FacereelOptions& options, Console& console)
{
    SentenceRun run(options, console);
    try {
        if (run.setup())
            run.frameLoop();
    } catch (...) {
        const int status = reportException(std::current_exception(), console);
        run.finish();
        return status;
    }
    return run.finish();
}

int reportException(std::exception_ptr error, Console& console)
{
    try {
        std::rethrow_exception(error);
    } catch (const cv::Exception& e) {
        if (e.code != cv::Error::StsNoMem) {
            console.fail("OpenCV error: %s", oneLine(e.what()).c_str());
            return 1;
        }
    } catch (const std::bad_alloc&) {
    } catch (const std::exception& e) {
        console.fail("error: %s", oneLine(e.what()).c_str());
        return 1;
    } catch (...) {
        console.fail("error: unknown exception");
        return 1;
    }
    // An image or buffer that could not be allocated ends the program with
    // its own message and status.
    console.flush();
    std::fputs("Error: Couldn't allocate image. Out of memory?\n", stderr);
    return -1;
}
