#include "driver.h"

#include <cstdlib>

#include <opencv2/core/utils/logger.hpp>

#include <chrono>
#include <fstream>
#include <sstream>
#include <utility>
#include <future>
#include <new>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>
#include <opencv2/videoio.hpp>

#include "fap/fap_file.h"
#include "fap/fap_measurer.h"
#include "fap/fap_smoother.h"
#include "formats/calibration_file.h"
#include "formats/gesture_file.h"
#include "formats/landmark_file.h"
#include "formats/output_path.h"
#include "frame_source.h"
#include "loader/blas_threads.h"
#include "loader/opencv_threads.h"
#include "media_log.h"
#include "steady_region.h"
#include "tracking/corner_flow.h"
#include "tracking/first_frame_faces.h"
#include "tracking/head_tracker.h"

namespace {

// Adds the time since the last lap to a part of RunTimes; does nothing
// without RunTimes.
class Laps {
public:
    explicit Laps(RunTimes* times)
        : on_(times != nullptr)
    {
        restart();
    }
    void restart()
    {
        if (on_)
            last_ = Clock::now();
    }
    void lap(double& part)
    {
        if (!on_)
            return;
        const Clock::time_point now = Clock::now();
        part += std::chrono::duration<double>(now - last_).count();
        last_ = now;
    }

private:
    using Clock = std::chrono::steady_clock;
    bool on_;
    Clock::time_point last_;
};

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

// The cascade a run loaded, kept for the next sentence of a batch: parsing the
// file is the longest step before the video's first frame. It is used again
// while the file holds the same bytes (a tree per sentence has a copy of its
// own); reading them takes a fraction of the parse. Runs of a process follow
// each other, so no two use it at once.
struct LoadedCascade {
    std::string bytes;
    FaceDetectors detectors;
};

bool readWholeFile(const std::string& path, std::string& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream all;
    all << in.rdbuf();
    bytes = all.str();
    return !in.bad();
}

bool loadFaceDetectorsOnce(const std::string& path, FaceDetectors& detectors)
{
    // Never freed: it lives as long as the module, which stays loaded.
    static LoadedCascade* loaded = nullptr;
    std::string bytes;
    if (!readWholeFile(path, bytes))
        return loadFaceDetectors(path, detectors); // which fails as the file does
    if (loaded && loaded->bytes == bytes) {
        detectors = loaded->detectors;
        return true;
    }
    if (!loadFaceDetectors(path, detectors))
        return false;
    if (!loaded)
        loaded = new LoadedCascade;
    loaded->bytes = std::move(bytes);
    loaded->detectors = detectors;
    return true;
}

class SentenceRun {
public:
    SentenceRun(const FacereelOptions& options, SentenceStart& start, Console& console,
                RunTimes* times)
        : options_(options)
        , console_(console)
        , times_(times ? times : &unused_)
        , laps_(times)
        , gestures_(start.gestures)
        , fapus_(start.fapus)
    {
    }

    // Setup from the video to frame 0 of the FAP file, once the sentence has
    // started (sentence_start.h); false when the run must stop, with the exit
    // status in `status_`.
    bool setup();
    // One pass per further frame while the frame count exceeds the index.
    void frameLoop();
    // Closes both outputs (a failed close is a failed run) and the video.
    int finish();

private:
    // The steps of setup() and frameLoop(), which add up their parts' times.
    bool setupSteps();
    void loopSteps();
    bool readFrameLandmarks(int frameIndex, LandmarkSet& landmarks);
    bool outputsFailed();
    // Refuses outputs that are inputs of the run, or each other.
    FileResult checkOutputs(const std::string& gestureFile, const std::string& cascadeFile);
    bool stop(int status)
    {
        status_ = status;
        return false;
    }
    int framePosition() const { return static_cast<int>(capture_.get(cv::CAP_PROP_POS_FRAMES)); }

    const FacereelOptions& options_;
    Console& console_;
    RunTimes unused_;
    RunTimes* times_;
    Laps laps_;
    TextOutput& gestures_; // opened by startSentence
    FapuSet fapus_;
    int status_ = 0;
    int sentence_ = 0;
    std::string videoPath_;

    FrameSource capture_;     // decodes the next frame while this one is processed
    FaceDetectors detectors_; // one cascade file, a detector for each search thread
    FapFileWriter fapFile_;
    HeadTracker tracker_;
    FapMeasurer measurer_;
    FapSmoother smoother_;

    cv::Mat currentFrame_;            // frame just delivered by the capture
    cv::Mat workImage_;               // the previous frame, colour
    cv::Mat prevGray_;                // the previous frame, grey
    cv::Mat currGray_;                // the current frame, grey
    std::vector<cv::Mat> currLevels_; // the current frame's flow pyramid
    cv::Mat steadyRegion_;            // --steady-motion: where the corners are taken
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

FileResult SentenceRun::checkOutputs(const std::string& gestureFile, const std::string& cascadeFile)
{
    const std::string fapFile = fapPath(options_.layout, sentence_);
    if (sameFile(gestureFile, fapFile))
        return {FileStatus::WriteFailed, "refusing to write the gesture file " + gestureFile +
                                             ": it is the FAP file " + fapFile +
                                             ", which the run writes too"};
    InputFiles inputs;
    inputs.add(videoPath_);
    inputs.add(calibrationPath(options_.layout));
    inputs.add(cascadeFile);
    // The run reads landmark files up to the first missing one.
    const int frames = static_cast<int>(capture_.get(cv::CAP_PROP_FRAME_COUNT));
    for (int k = 0; k < frames && inputs.add(landmarkPath(options_.layout, sentence_, k)); ++k) { }
    FileResult checked = refuseInputAsOutput(gestureFile, inputs, "gesture file");
    if (checked.ok())
        checked = refuseInputAsOutput(fapFile, inputs, "FAP file");
    return checked;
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
    double* part = times_->setup;
    laps_.restart();
    const bool ready = setupSteps();
    part[RunTimes::kSetupTotal] = 0;
    for (int p = RunTimes::kCalibration; p < RunTimes::kSetupParts; ++p)
        part[RunTimes::kSetupTotal] += part[p];
    return ready;
}

bool SentenceRun::setupSteps()
{
    double* part = times_->setup;
    status_ = 1;
    sentence_ = options_.sentenceNumber;

    // The cascade loads on a second thread while the video opens and its
    // first frame decodes on the frame source's thread, and meanwhile the
    // tracker's images are made; failures are reported in the order of the
    // steps, the cascade's first. The frame source then holds back until the
    // face searches, which take both cores, are done.
    const std::string cascadeFile = cascadePath(options_.layout);
    std::future<bool> cascadeLoad = std::async(std::launch::async, [this, &cascadeFile] {
        try {
            return loadFaceDetectorsOnce(cascadeFile, detectors_);
        } catch (const cv::Exception&) {
            // A file that is no cascade at all makes the reader throw.
            return false;
        }
    });
    videoPath_ = videoPath(options_.layout, sentence_);
    FrameSourceOptions frames;
    frames.withGrey = true;
    frames.buildLevels = buildFlowPyramid;
    frames.readsBeforeHold = 1;
    const bool videoOpened = capture_.open(videoOpenName(videoPath_), frames);
    if (videoOpened)
        tracker_.prepare(cv::Size(static_cast<int>(capture_.get(cv::CAP_PROP_FRAME_WIDTH)),
                                  static_cast<int>(capture_.get(cv::CAP_PROP_FRAME_HEIGHT))));
    const bool cascadeLoaded = cascadeLoad.get();
    if (!cascadeLoaded) {
        console_.fail("cannot load the face cascade %s", cascadeFile.c_str());
        return false;
    }
    if (!videoOpened) {
        console_.fail("cannot open the video %s", videoPath_.c_str());
        return false;
    }

    const FileResult distinct = checkOutputs(gestures_.path(), cascadeFile);
    if (!distinct.ok()) {
        console_.fail("%s", distinct.message.c_str());
        return false;
    }
    const FileResult opened = fapFile_.open(fapPath(options_.layout, sentence_));
    if (!opened.ok()) {
        console_.fail("%s", opened.message.c_str());
        return false;
    }
    fapFile_.writeHeader(capture_.get(cv::CAP_PROP_FPS),
                         static_cast<int>(capture_.get(cv::CAP_PROP_FRAME_COUNT)));
    laps_.lap(part[RunTimes::kOpenAndLoad]);

    // The capture delivers frames top row first: every image is upright as
    // decoded and no flip is made. The frame becomes the previous frame of
    // the first pass as it is, with its grey image and pyramid.
    if (!capture_.read(workImage_, prevGray_, currLevels_) || workImage_.empty()) {
        console_.fail("the video %s delivers no frame", videoPath_.c_str());
        return false;
    }
    writeZeroGestureLine(gestures_, framePosition());
    if (!gestures_.publish().ok() && outputsFailed())
        return false;
    laps_.lap(part[RunTimes::kFirstFrame]);

    // The skin model's search (faces of 50 px and more) and the head search
    // (20 px and more) side by side, sharing the windows of 50 px and more.
    FirstFrameFaces faces;
    detectFirstFrameFaces(detectors_, workImage_, faces);
    laps_.lap(part[RunTimes::kFaceScan]);
    capture_.decodeAhead();
    if (faces.head.empty()) {
        // The skin model's lines come first, as they would with a face.
        tracker_.start(workImage_, faces.skin, cv::Rect(), console_);
        console_.fail("no face found in the first frame of %s", videoPath_.c_str());
        return false;
    }
    tracker_.start(workImage_, faces.skin, faces.head[0], console_, &currLevels_);
    tracker_.setRegionRule(options_.headRegion);
    laps_.lap(part[RunTimes::kTrackerStart]);

    LandmarkSet firstFrame;
    if (!readFrameLandmarks(0, firstFrame))
        return false;
    measurer_.start(fapus_, firstFrame);

    int values[kFapCount];
    frameZeroValues(measurer_.channels(), values);
    fapFile_.writeFrame(0, values);
    if (outputsFailed())
        return false;
    laps_.lap(part[RunTimes::kFrameZero]);
    status_ = 0;
    return true;
}

void SentenceRun::frameLoop()
{
    double* part = times_->loop;
    laps_.restart();
    loopSteps();
    part[RunTimes::kLoopTotal] = 0;
    for (int p = RunTimes::kDecodeWait; p < RunTimes::kLoopParts; ++p)
        part[RunTimes::kLoopTotal] += part[p];
}

void SentenceRun::loopSteps()
{
    double* part = times_->loop;
    LandmarkSet current;
    double filtered[kFapCount];
    int values[kFapCount];
    int frameIndex = framePosition();
    while (capture_.get(cv::CAP_PROP_FRAME_COUNT) > frameIndex) {
        console_.print("%d\n", frameIndex);

        // The grey conversion and the flow pyramid come made by the frame
        // source's thread.
        if (!capture_.read(currentFrame_, currGray_, currLevels_) || currentFrame_.empty()) {
            // The count of some containers is an estimate: end the run here.
            console_.fail("the video %s delivered no frame %d (frame count %d); stopping there",
                          videoPath_.c_str(), frameIndex,
                          static_cast<int>(capture_.get(cv::CAP_PROP_FRAME_COUNT)));
            return;
        }
        laps_.lap(part[RunTimes::kDecodeWait]);

        // The previous frame's landmarks (frame 0's in the first pass, read
        // at setup) place the steady region on the previous frame, where
        // the corners are found.
        const cv::Mat* steady = nullptr;
        if (options_.steadyMotion) {
            drawSteadyRegion(measurer_.previousFrame(), prevGray_.size(), steadyRegion_);
            steady = &steadyRegion_;
        }
        if (tracker_.step(workImage_, prevGray_, currGray_, console_, &currLevels_, steady))
            writeGestureLine(gestures_, tracker_.motion().a, framePosition());
        else
            writeZeroGestureLine(gestures_, framePosition());
        laps_.lap(part[RunTimes::kTracking]);

        if (!readFrameLandmarks(frameIndex, current))
            return;
        laps_.lap(part[RunTimes::kLandmarks]);
        measurer_.measure(tracker_.motion(), prevGray_.cols, prevGray_.rows, current);
        laps_.lap(part[RunTimes::kMeasure]);

        smoother_.update(measurer_.channels(), tracker_.rotation());
        console_.print("filtered angles: %f %f %f\n", smoother_.filtered(48),
                       smoother_.filtered(49), smoother_.filtered(50));
        laps_.lap(part[RunTimes::kSmooth]);

        // --unsmoothed: what the filter was given (it still runs, so its
        // progress line stays what it was).
        if (options_.unsmoothed)
            for (int i = 0; i < kFapCount; ++i)
                filtered[i] = static_cast<double>(smoother_.measurement()[i]);
        else
            smoother_.filteredValues(filtered);
        filteredFrameValues(filtered, values);
        fapFile_.writeFrame(frameIndex, values);
        if (outputsFailed())
            return;
        laps_.lap(part[RunTimes::kWrite]);
        part[RunTimes::kFrames] += 1;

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

void quietenLibraries()
{
    cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT);
    quietenMediaLibraries();
    keepBlasOnOneThread();
    applyOpenCvThreadCount();
}

int runFacereel(const FacereelOptions& options, Console& console, RunTimes* times)
{
    SentenceStart start;
    int status = 0;
    const auto begin = std::chrono::steady_clock::now();
    const bool started = startSentence(options, console, start, status);
    if (times)
        times->setup[RunTimes::kCalibration] =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    if (!started)
        return endSentence(start, console, status);
    return runStartedSentence(options, start, console, times);
}

int runStartedSentence(const FacereelOptions& options, SentenceStart& start, Console& console,
                       RunTimes* times)
{
    SentenceRun run(options, start, console, times);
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
