// Makes a test clip from a still photograph: the photo moved over a plain
// background by a known motion (translation, a small rotation, a scale
// change), optionally with a cut after which the same motion continues half
// the frame width to the right. Writes the clip and, per frame, the motion
// that carries frame-0 pixels to that frame.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <opencv2/core/utils/logger.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include "cli/real_number.h"
#include "cli/whole_number.h"
#include "photo_clip.h"

namespace {

struct Options {
    ClipOptions clip; // 50 frames unless --frames
    std::string motionFile;
    // Counted from 0 like the frames in the motion file. The parser takes 1 or more, so frame 0
    // always lies before the cut.
    int cut = -1; // first frame after the cut; -1: no cut
    double fps = 25;
    std::string codec = "mjpg";
};

// The stream is a parameter because the text goes to standard output for --help and to standard
// error after a bad command line.
void usage(FILE* out)
{
    std::fputs(
        "usage: move-photo --photo IMAGE --out CLIP --motion FILE [--frames N] [--size WxH]\n"
        "                  [--zoom Z] [--cut K] [--codec mjpg|ffv1|mp4v] [--fps R]\n"
        "                  [--amplitudes SHIFT,LIFT,TURN,GROW]\n"
        "Writes CLIP: IMAGE (times Z) on a grey background, its centre at the frame centre\n"
        "(a quarter of the width with --cut), moved in frame k by a translation of\n"
        "SHIFT*sin(2 pi t), LIFT*sin(4 pi t) pixels, a rotation of TURN*sin(2 pi t) degrees\n"
        "and a scale of 1 + GROW*sin(pi t) about the photo's centre, t = k/(N-1);\n"
        "from frame K on (--cut) everything lies half the frame width further right.\n"
        "Defaults: 50 frames, 640x360, zoom 1, 25 fps, mjpg, amplitudes 24,10,5,0.06.\n"
        "FILE gets a line per frame: frame, then the 2x3 matrix m00 m01 m02 m10 m11 m12\n"
        "that carries a frame-0 pixel (x, y) to (m00 x + m01 y + m02, m10 x + m11 y + m12).\n",
        out);
}

bool parseOptions(int argc, char** argv, Options& o, std::string& error)
{
    // Called back for each name that the shared reader does not know. It writes to `o` through a
    // reference, so it must not outlive this call.
    const OwnOption own = [&o](const std::string& name, const char* value) {
        bool ok = true;
        if (name == "--motion")
            o.motionFile = value;
        else if (name == "--cut")
            ok = parseWholeNumber(value, o.cut, 1);
        else if (name == "--fps")
            ok = parseRealNumber(value, o.fps) && o.fps > 0;
        else if (name == "--codec")
            o.codec = value, ok = o.codec == "mjpg" || o.codec == "ffv1" || o.codec == "mp4v";
        else
            return OptionTaken::Unknown;
        return ok ? OptionTaken::Good : OptionTaken::Bad;
    };
    if (!readClipOptions(argc, argv, usage, o.clip, own, error))
        return false;
    // Checked only after the whole command line is read, since the options may come in any order.
    if (o.clip.photo.empty() || o.clip.out.empty() || o.motionFile.empty()) {
        error = "--photo, --out and --motion are needed";
        return false;
    }
    return true;
}

// Photo pixel -> frame pixel in frame k.
cv::Matx23d placement(const Options& o, const cv::Size& photo, int k)
{
    const ClipOptions& c = o.clip;
    // With a cut the photo starts at a quarter of the width and jumps by half: in a 640 wide frame
    // from 160 to 480, so both places lie equally far from the middle. The test for cut >= 1 is
    // needed on the next line too, because k >= -1 holds for every frame.
    const int cx = o.cut >= 1 ? c.width / 4 : c.width / 2;
    const int dx = o.cut >= 1 && k >= o.cut ? c.width / 2 : 0;
    return rigidPlacement(c.motion, k, c.frames, photo, cx, c.height / 2, dx, 0, c.zoom);
}

// a after b, both 2x3.
cv::Matx23d compose(const cv::Matx23d& a, const cv::Matx23d& b)
{
    // A row 0 0 1 makes the matrices square so that they can be multiplied. The product has the
    // same last row, so dropping it loses nothing.
    cv::Matx33d A(a(0, 0), a(0, 1), a(0, 2), a(1, 0), a(1, 1), a(1, 2), 0, 0, 1);
    cv::Matx33d B(b(0, 0), b(0, 1), b(0, 2), b(1, 0), b(1, 1), b(1, 2), 0, 0, 1);
    const cv::Matx33d C = A * B;
    return {C(0, 0), C(0, 1), C(0, 2), C(1, 0), C(1, 1), C(1, 2)};
}

cv::Matx23d inverse(const cv::Matx23d& m)
{
    cv::Matx23d r;
    cv::invertAffineTransform(m, r);
    return r;
}

} // namespace

// Exit status 2 means a bad command line, 1 a file that could not be read or written, 0 success.
int main(int argc, char** argv)
{
    Options o;
    std::string error;
    if (!parseOptions(argc, argv, o, error)) {
        std::fprintf(stderr, "move-photo: %s\n", error.c_str());
        usage(stderr);
        return 2;
    }
    // The program's own lines only: OpenCV would print its own warning first.
    cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT);
    ::setenv("OPENCV_FFMPEG_LOGLEVEL", "-8", 0);
    // Opened only to learn why a file cannot be read: imread returns an empty image for a missing
    // file and an undecodable one alike, and errno tells the first case apart.
    FILE* readable = std::fopen(o.clip.photo.c_str(), "rb");
    if (!readable) {
        std::fprintf(stderr, "move-photo: cannot read image %s: %s\n", o.clip.photo.c_str(),
                     std::strerror(errno));
        return 1;
    }
    std::fclose(readable);
    const cv::Mat photo = cv::imread(o.clip.photo, cv::IMREAD_COLOR);
    if (photo.empty()) {
        std::fprintf(stderr, "move-photo: cannot read image %s: not a picture OpenCV decodes\n",
                     o.clip.photo.c_str());
        return 1;
    }
    // The option parser lets only three names through, so the last branch stands for mp4v.
    const int fourcc = o.codec == "mjpg"   ? cv::VideoWriter::fourcc('M', 'J', 'P', 'G')
                       : o.codec == "ffv1" ? cv::VideoWriter::fourcc('F', 'F', 'V', '1')
                                           : cv::VideoWriter::fourcc('m', 'p', '4', 'v');
    cv::VideoWriter writer;
    if (!openClipWriter(writer, o.clip.out, fourcc, o.fps, cv::Size(o.clip.width, o.clip.height))) {
        std::fprintf(stderr, "move-photo: cannot write video %s\n", o.clip.out.c_str());
        return 1;
    }
    FILE* motion = std::fopen(o.motionFile.c_str(), "w");
    if (!motion) {
        std::fprintf(stderr, "move-photo: cannot write %s\n", o.motionFile.c_str());
        return 1;
    }
    std::fprintf(motion, "frame\tm00\tm01\tm02\tm10\tm11\tm12\n");
    // At frame 0 the sines are all 0, which leaves a scale equal to the zoom and no turn. The zoom
    // is above 0, so this placement can be inverted.
    const cv::Matx23d toFrame0 = inverse(placement(o, photo.size(), 0));
    cv::Mat canvas;
    for (int k = 0; k < o.clip.frames; ++k) {
        const cv::Matx23d place = placement(o, photo.size(), k);
        // Allocates on the first pass only; later frames reuse the buffer, which is why it is
        // painted grey again each time. The transparent border leaves pixels outside the photo
        // untouched, and the previous frame would show there.
        canvas.create(o.clip.height, o.clip.width, CV_8UC3);
        canvas.setTo(cv::Scalar(112, 116, 120));
        cv::warpAffine(photo, canvas, place, canvas.size(), cv::INTER_LINEAR,
                       cv::BORDER_TRANSPARENT);
        writer.write(canvas);
        // Goes from a frame-0 pixel back to the photo and on to frame k. Frame 0 gives the
        // identity up to rounding. In the last frame the sines are back at 0, so after a cut in a
        // 640 wide clip the matrix is a plain shift by 320 in x.
        const cv::Matx23d m = compose(place, toFrame0);
        // The factors get nine decimals because they are multiplied by pixel coordinates: at x =
        // 1000 an error of 5e-10 grows to 5e-7, on a par with the six decimals of the offsets.
        std::fprintf(motion, "%d\t%.9f\t%.9f\t%.6f\t%.9f\t%.9f\t%.6f\n", k, m(0, 0), m(0, 1),
                     m(0, 2), m(1, 0), m(1, 1), m(1, 2));
    }
    writer.release();
    // Buffered lines may reach the disk only now, so a full disk can first show up here.
    if (std::fclose(motion) != 0) {
        std::fprintf(stderr, "move-photo: cannot write %s\n", o.motionFile.c_str());
        return 1;
    }
    return 0;
}
