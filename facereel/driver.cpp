#include "driver.h"

#include <cctype>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include <dlfcn.h>

#include <opencv2/core/utils/logger.hpp>
#include <opencv2/imgproc.hpp>

#include "fap/fap_file.h"
#include "fap/fap_filter.h"

const char* const videoPathFormat = "d:/tomel/final/videos/arctic_a%04d.avi";
const char* const landmarkPathFormat = "d:/tomel/final/asfs/arctic_a%04d_%04d.asf";
const char* const fapPathFormat = "C:/Program Files/Zorvix/Faps/arctic_a%04d.fap";
const char* const fapuPath = "D:/tomel/final/fapu-arctic_a0005_0050.asf";
const char* const gesturePath = "c:/head_gestures.dat";
const char* const cascadePath = "haarcascade_frontalface_alt.xml";

namespace {

constexpr int kDefaultSentence = 160;

// One line on standard error. Standard output is flushed first so that the
// two streams read in the order the program wrote them.
void reportFailure(const char* format, ...)
{
    std::fflush(stdout);
    std::fputs("facereel: ", stderr);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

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

// Closing flushes every line written so far, whatever ended the run.
void closeAll(FacereelState& s)
{
    if (s.gestureFile) {
        std::fclose(s.gestureFile);
        s.gestureFile = nullptr;
    }
    if (s.fapFile) {
        std::fclose(s.fapFile);
        s.fapFile = nullptr;
    }
    s.capture.release();
    std::fflush(stdout);
}

// Reads the landmark file of frame `frame` into `landmarks`. Returns false
// when the run must stop; `status` then holds the exit status.
bool readFrameLandmarks(FacereelState& s, int frame, LandmarkSet& landmarks, int& status)
{
    const char* path = formatPath(s, landmarkPathFormat, s.sentenceNumber, frame);
    InputStatus read = readLandmarks(path, landmarks);
    if (read == InputStatus::Ok)
        return true;
    if (read == InputStatus::CannotOpen) {
        std::printf("couldnt open the landmark file %s\n", path);
        status = 0;
    } else {
        reportFailure("landmark file %s %s (72 needed)", path, describeInputStatus(read));
        status = 1;
    }
    return false;
}

// Setup up to frame 0 of the FAP file. Returns false when the run must stop;
// `status` then holds the exit status.
bool setup(FacereelState& s, int argc, char** argv, std::string& videoPath, int& status)
{
    status = 1;
    s.gestureFile = std::fopen(gesturePath, "w");
    if (!s.gestureFile) {
        reportFailure("cannot open the gesture file %s for writing", gesturePath);
        return false;
    }

    s.sentenceNumber = parseSentenceNumber(argc, argv);

    // The skin model starts at zero; it lives with the tracking steps.

    InputStatus read = readFapus(fapuPath, s.fapus);
    if (read == InputStatus::CannotOpen) {
        std::printf("couldnt open the fapu file...\n");
        status = 0;
        return false;
    }
    if (read != InputStatus::Ok) {
        reportFailure("calibration file %s %s (10 needed)", fapuPath, describeInputStatus(read));
        return false;
    }
    if (const char* unit = zeroFapuName(s.fapus)) {
        reportFailure("calibration file %s gives a FAPU of 0 (%s): two points coincide", fapuPath,
                      unit);
        return false;
    }

    fillFapMask(s.fapMask);
    setupFapFilter(s.fapFilter, s.measurement);

    bool cascadeLoaded = false;
    try {
        cascadeLoaded = s.cascade.load(cascadePath);
    } catch (const cv::Exception&) {
        // A file that is no cascade at all makes the reader throw.
        cascadeLoaded = false;
    }
    if (!cascadeLoaded) {
        reportFailure("cannot load the face cascade %s", cascadePath);
        return false;
    }

    videoPath = formatPath(s, videoPathFormat, s.sentenceNumber);
    // FFmpeg reads "d:" as the name of a protocol: "./" keeps the relative
    // path a plain file name.
    const std::string videoFile = videoPath[0] == '/' ? videoPath : "./" + videoPath;
    if (!s.capture.open(videoFile, cv::CAP_FFMPEG)) {
        reportFailure("cannot open the video %s", videoPath.c_str());
        return false;
    }

    buildFapTable(s.listOfFaps, s.fapus);

    const char* fapPath = formatPath(s, fapPathFormat, s.sentenceNumber);
    s.fapFile = std::fopen(fapPath, "w");
    if (!s.fapFile) {
        reportFailure("cannot open the FAP file %s for writing", fapPath);
        return false;
    }
    writeFapHeader(s.fapFile, s.capture.get(cv::CAP_PROP_FPS),
                   static_cast<int>(s.capture.get(cv::CAP_PROP_FRAME_COUNT)));

    if (!s.capture.read(s.currentFrame) || s.currentFrame.empty()) {
        reportFailure("the video %s delivers no frame", videoPath.c_str());
        return false;
    }
    writeZeroGestureLine(s);

    // The capture delivers frames top row first: every image is upright as
    // decoded and no flip is made. The first frame goes to the skin model
    // directly, without a round trip through an image file.
    s.workImage = s.currentFrame.clone();
    s.prevGray.create(s.currentFrame.size(), CV_8UC1);
    s.currGray.create(s.currentFrame.size(), CV_8UC1);

    buildFirstSkinModel(s);

    int width = static_cast<int>(s.capture.get(cv::CAP_PROP_FRAME_WIDTH));
    int height = static_cast<int>(s.capture.get(cv::CAP_PROP_FRAME_HEIGHT));
    if (width != s.currentFrame.cols || height != s.currentFrame.rows) {
        // The decoded frame is what every image must match.
        width = s.currentFrame.cols;
        height = s.currentFrame.rows;
    }
    s.chromaImage = s.workImage.clone();
    s.skinMask = cv::Mat::zeros(height, width, CV_8UC1);
    s.windowMask = cv::Mat::zeros(height, width, CV_8UC1);
    s.contourImage = cv::Mat::zeros(height, width, CV_8UC1);

    cv::cvtColor(s.workImage, s.prevGray, cv::COLOR_BGR2GRAY);

    std::vector<cv::Rect> faces;
    s.cascade.detectMultiScale(s.workImage, faces, 1.1, 2, cv::CASCADE_DO_CANNY_PRUNING,
                               cv::Size(20, 20));
    if (faces.empty()) {
        reportFailure("no face found in the first frame of %s", videoPath.c_str());
        return false;
    }
    initHeadTracking(s, faces[0]);

    s.workImage = s.currentFrame.clone();

    if (!readFrameLandmarks(s, 0, s.featuresInPrevFrame, status))
        return false;
    initFapValues(s.featuresInPrevFrame, s.listOfFaps, s.fapus);

    writeMaskLine(s.fapFile, s.fapMask);
    writeFrameZeroValues(s.fapFile, s.listOfFaps);
    status = 0;
    return true;
}

// One pass per further frame while the frame count exceeds k. Returns the
// exit status.
int frameLoop(FacereelState& s, const std::string& videoPath)
{
    s.k = static_cast<int>(s.capture.get(cv::CAP_PROP_POS_FRAMES));
    double filtered[kFapCount];
    while (s.capture.get(cv::CAP_PROP_FRAME_COUNT) > s.k) {
        std::printf("%d\n", s.k);

        if (!s.capture.read(s.currentFrame) || s.currentFrame.empty()) {
            // The count of some containers is an estimate: end the run here.
            reportFailure("the video %s delivered no frame %d (frame count %d); stopping there",
                          videoPath.c_str(), s.k,
                          static_cast<int>(s.capture.get(cv::CAP_PROP_FRAME_COUNT)));
            return 0;
        }
        cv::cvtColor(s.currentFrame, s.currGray, cv::COLOR_BGR2GRAY);

        trackHead(s);

        int status = 0;
        if (!readFrameLandmarks(s, s.k, s.featuresInCurrFrame, status))
            return status;
        measureFaps(s.motionModel, s.prevGray.cols, s.prevGray.rows, s.featuresInPrevFrame,
                    s.featuresInCurrFrame, s.features, s.listOfFaps);

        runFapFilterPass(s.fapFilter, s.measurement, s.listOfFaps, s.headRotation, stdout);

        for (int f = 1; f <= kFapCount; ++f)
            filtered[f - 1] = filteredFapValue(s.fapFilter, f);
        writeMaskLine(s.fapFile, s.fapMask);
        writeFrameValues(s.fapFile, s.k, filtered);

        // Frame k becomes the previous frame. The next read overwrites
        // currentFrame and the next conversion currGray, so swapping the
        // buffers gives the same images as copying without the copies.
        cv::swap(s.workImage, s.currentFrame);
        cv::swap(s.prevGray, s.currGray);

        s.k = s.k + 1;
    }
    return 0;
}

} // namespace

int parseSentenceNumber(int argc, char** argv)
{
    if (argc < 2 || !argv[1])
        return kDefaultSentence;
    // strtol with base 10 takes exactly what atoi takes; the clamp replaces
    // atoi's undefined overflow.
    long value = std::strtol(argv[1], nullptr, 10);
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

const char* formatPath(FacereelState& s, const char* format, int sentence)
{
    std::snprintf(s.buffer, sizeof s.buffer, format, sentence);
    return s.buffer;
}

const char* formatPath(FacereelState& s, const char* format, int sentence, int frame)
{
    std::snprintf(s.buffer, sizeof s.buffer, format, sentence, frame);
    return s.buffer;
}

void writeZeroGestureLine(FacereelState& s)
{
    for (int i = 0; i < 8; ++i)
        std::fprintf(s.gestureFile, "%f ", 0.0);
    std::fprintf(s.gestureFile, "%d\n", static_cast<int>(s.capture.get(cv::CAP_PROP_POS_FRAMES)));
}

int runFacereel(int argc, char** argv)
{
    // Standard output carries only the program's own lines and standard
    // error one line per stop: silence the library's and the decoder's own
    // diagnostics (a level the user set in the environment is kept).
    cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT);
    ::setenv("OPENCV_FFMPEG_LOGLEVEL", "-8", 0);
    // The program has one flow of control: the BLAS behind the filter's
    // matrix products (OpenBLAS on Debian) would otherwise wake worker
    // threads for every product and leave them spinning between passes.
    using SetThreads = void (*)(int);
    if (auto setThreads =
            reinterpret_cast<SetThreads>(::dlsym(RTLD_DEFAULT, "openblas_set_num_threads")))
        setThreads(1);

    FacereelState s;
    std::string videoPath;
    int status = 0;
    try {
        if (setup(s, argc, argv, videoPath, status))
            status = frameLoop(s, videoPath);
    } catch (...) {
        status = reportException(std::current_exception());
    }
    closeAll(s);
    return status;
}

int reportException(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const cv::Exception& e) {
        if (e.code != cv::Error::StsNoMem) {
            reportFailure("OpenCV error: %s", oneLine(e.what()).c_str());
            return 1;
        }
    } catch (const std::bad_alloc&) {
    } catch (const std::exception& e) {
        reportFailure("error: %s", oneLine(e.what()).c_str());
        return 1;
    } catch (...) {
        reportFailure("error: unknown exception");
        return 1;
    }
    // An image or buffer that could not be allocated ends the program as the
    // tracking's own image allocation does.
    std::fflush(stdout);
    std::fputs("Error: Couldn't allocate image. Out of memory?\n", stderr);
    return -1;
}
