/*
 * Turns command-line pairs into clip settings, computes where a photo pixel lands in a given
 * frame, and opens the video for writing. Each pair is offered to the shared options first and
 * reaches the tool's callback only if they do not know the name, so a tool cannot redefine a
 * shared one. The functions keep no state: settings travel in the caller's ClipOptions, whose
 * motion and zoom the caller passes on for each frame.
 */
#include "photo_clip.h"

#include <cmath>
#include <cstdlib>

#include "cli/real_number.h"
#include "cli/whole_number.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// One of the shared options; Unknown for a tool's own.
OptionTaken takeClipOption(const std::string& name, const char* value, ClipOptions& clip)
{
    // The least values matter later: rigidPlacement divides by frames - 1, so 2 frames are the
    // minimum. A bad value may already have changed `clip`, as "640x" sets the width before it
    // fails, so `clip` is usable only after success.
    bool ok = true;
    if (name == "--photo")
        clip.photo = value;
    else if (name == "--out")
        clip.out = value;
    else if (name == "--frames")
        ok = parseWholeNumber(value, clip.frames, 2);
    else if (name == "--size")
        ok = std::sscanf(value, "%dx%d", &clip.width, &clip.height) == 2 && clip.width >= 64 &&
             clip.height >= 64;
    else if (name == "--zoom")
        ok = parseRealNumber(value, clip.zoom) && clip.zoom > 0;
    else if (name == "--amplitudes")
        ok = std::sscanf(value, "%lf,%lf,%lf,%lf", &clip.motion.shift, &clip.motion.lift,
                         &clip.motion.turn, &clip.motion.grow) == 4;
    else
        return OptionTaken::Unknown;
    return ok ? OptionTaken::Good : OptionTaken::Bad;
}

} // namespace

bool readClipOptions(int argc, char** argv, void (*usage)(FILE*), ClipOptions& clip,
                     const OwnOption& own, std::string& error)
{
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        // Tested before the check for a value, so that help works as the last argument.
        if (name == "--help" || name == "-h") {
            usage(stdout);
            std::exit(0);
        }
        if (i + 1 >= argc) {
            error = "option " + name + " needs a value";
            return false;
        }
        const char* value = argv[++i];
        OptionTaken taken = takeClipOption(name, value, clip);
        if (taken == OptionTaken::Unknown)
            taken = own(name, value);
        if (taken == OptionTaken::Unknown) {
            error = "unknown option " + name;
            return false;
        }
        if (taken == OptionTaken::Bad) {
            error = "bad value '" + std::string(value) + "' for " + name;
            return false;
        }
    }
    return true;
}

cv::Matx23d rigidPlacement(const RigidMotion& motion, int k, int frames, const cv::Size& photo,
                           double cx, double cy, double dx, double dy, double zoom)
{
    // Runs from 0 in the first frame to 1 in the last; without the cast the integer division would
    // give 0 for all but the last.
    const double t = static_cast<double>(k) / (frames - 1);
    const double angle = motion.turn * std::sin(2 * kPi * t) * kPi / 180;
    const double scale = zoom * (1 + motion.grow * std::sin(kPi * t));
    const double x = cx + motion.shift * std::sin(2 * kPi * t) + dx;
    const double y = cy + motion.lift * std::sin(4 * kPi * t) + dy;
    const double c = scale * std::cos(angle), s = scale * std::sin(angle);
    const double px = photo.width / 2.0, py = photo.height / 2.0;
    // The offsets are chosen so that the photo's centre (px, py) lands on (x, y) whatever the turn
    // and scale. A 200x100 photo at zoom 1 and k = 0, centred on (320, 180), gets the offsets 220
    // and 130, and its centre (100, 50) goes to (320, 180).
    return {c, -s, x - c * px + s * py, s, c, y - s * px - c * py};
}

bool openClipWriter(cv::VideoWriter& writer, const std::string& path, int fourcc, double fps,
                    const cv::Size& size)
{
    // An exception from OpenCV is swallowed because the caller learns the outcome from isOpened()
    // alone.
    try {
        writer.open(path, cv::CAP_FFMPEG, fourcc, fps, size);
        if (writer.isOpened() && fourcc == cv::VideoWriter::fourcc('M', 'J', 'P', 'G'))
            writer.set(cv::VIDEOWRITER_PROP_QUALITY, 95);
    } catch (const cv::Exception&) {
    }
    return writer.isOpened();
}
