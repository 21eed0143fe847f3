// Makes a test clip from a part of another video: every frame cropped to a
// rectangle and scaled (bicubic), written losslessly (FFV1) at the source's
// frame rate. The real-clip checks make their clips this way from videos in
// Debian's packages whose faces are too small for the detector as they are.
#include <cstdio>
#include <cstring>
#include <string>

#include <opencv2/core/utils/logger.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include "cli/real_number.h"
#include "cli/text_option.h"
#include "cli/whole_number.h"
#include "photo_clip.h"

namespace {

void usage(FILE* out)
{
    std::fputs("usage: crop-clip --in VIDEO --out CLIP [--crop X,Y,W,H] [--scale S]\n"
               "Writes CLIP (FFV1 in AVI, lossless): every frame of VIDEO cut to the rectangle\n"
               "of W x H pixels at (X, Y) (default: the whole frame), then scaled S times\n"
               "(default 1, bicubic), at VIDEO's frame rate. Prints the number of frames.\n"
               "Exit status 0 done, 1 a video that cannot be read or written or a rectangle\n"
               "outside the frame, 2 a bad command line.\n",
               out);
}

// Takes exactly four numbers: "10,20,300,200" gives a 300x200 rectangle at (10, 20). `crop` is
// written only when all four are good.
bool parseCrop(const std::string& text, cv::Rect& crop)
{
    int v[4];
    size_t start = 0;
    for (int i = 0; i < 4; ++i) {
        const size_t comma = text.find(',', start);
        // The first three numbers must be followed by a comma and the fourth must not, so both
        // "1,2,3" and "1,2,3,4,5" are refused.
        if ((i < 3) != (comma != std::string::npos))
            return false;
        const std::string part = text.substr(start, i < 3 ? comma - start : std::string::npos);
        // X and Y may be 0, but W and H start at 1: an area of 0 is what main takes for no --crop.
        if (!parseWholeNumber(part, v[i], i < 2 ? 0 : 1))
            return false;
        // After the fourth number comma is npos and the sum wraps to 0, but the loop ends before
        // start is used again.
        start = comma + 1;
    }
    crop = cv::Rect(v[0], v[1], v[2], v[3]);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_ERROR);
    // An empty text stands for an option that was not given.
    std::string in, out, cropText, scaleText;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            usage(stdout);
            return 0;
        }
        std::string error = "unexpected argument " + arg;
        // rfind with position 0 can match only at the start, so this asks whether arg begins with
        // "--". If it does not, readTextOption is not called and the message set above is the one
        // printed.
        if (arg.rfind("--", 0) != 0 ||
            !readTextOption(argc, argv, i,
                            {{"--in", &in}, {"--out", &out}, {"--crop", &cropText},
                             {"--scale", &scaleText}},
                            error)) {
            std::fprintf(stderr, "crop-clip: %s\n", error.c_str());
            return 2;
        }
    }
    cv::Rect crop;
    double scale = 1;
    if (!cropText.empty() && !parseCrop(cropText, crop)) {
        std::fprintf(stderr, "crop-clip: bad value for --crop: %s\n", cropText.c_str());
        return 2;
    }
    // The scale must lie above 0 and at most at 16. A NaN fails both comparisons and is refused
    // too.
    if (!scaleText.empty() &&
        !(parseRealNumber(scaleText, scale) && scale > 0 && scale <= 16)) {
        std::fprintf(stderr, "crop-clip: bad value for --scale: %s\n", scaleText.c_str());
        return 2;
    }
    if (in.empty() || out.empty()) {
        usage(stderr);
        return 2;
    }
    cv::VideoCapture capture(in);
    if (!capture.isOpened()) {
        std::fprintf(stderr, "crop-clip: cannot read %s\n", in.c_str());
        return 1;
    }
    const double fps = capture.get(cv::CAP_PROP_FPS);
    cv::Mat frame, cut, scaled;
    cv::VideoWriter writer;
    int frames = 0;
    while (capture.read(frame)) {
        // Taken from each frame anew, so the rectangle is checked against the size that frame
        // really has.
        const cv::Rect whole(0, 0, frame.cols, frame.rows);
        const cv::Rect area = crop.area() > 0 ? crop : whole;
        // The intersection equals the rectangle only when it lies wholly inside. In a 640x360
        // frame, 600,0,100,100 is cut to 600,0,40,100 and is refused.
        if ((area & whole) != area) {
            std::fprintf(stderr, "crop-clip: %d,%d,%d,%d lies outside the %dx%d frames of %s\n",
                         area.x, area.y, area.width, area.height, frame.cols, frame.rows,
                         in.c_str());
            return 1;
        }
        // Only a view into frame, with no pixels copied; it holds until the next read.
        cut = frame(area);
        if (scale != 1)
            cv::resize(cut, scaled, cv::Size(), scale, scale, cv::INTER_CUBIC);
        else
            scaled = cut;
        // The writer needs the output size, which is known only once the first frame has been cut
        // and scaled. A source that reports no frame rate gets 25.
        if (frames == 0 &&
            !openClipWriter(writer, out, cv::VideoWriter::fourcc('F', 'F', 'V', '1'),
                            fps > 0 ? fps : 25, scaled.size())) {
            std::fprintf(stderr, "crop-clip: cannot write %s\n", out.c_str());
            return 1;
        }
        writer.write(scaled);
        ++frames;
    }
    // A video can open and still yield no frame; the writer has not been opened then.
    if (frames == 0) {
        std::fprintf(stderr, "crop-clip: no frame in %s\n", in.c_str());
        return 1;
    }
    // Closes the clip before its frame count is announced.
    writer.release();
    std::printf("%d\n", frames);
    return 0;
}
