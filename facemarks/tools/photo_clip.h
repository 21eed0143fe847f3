#pragma once
// What move-photo and warp-photo share: the clip and motion options on their
// command lines, the photograph's rigid motion and the clip writer.
#include <cstdio>
#include <functional>
#include <string>

#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>

// Amplitudes of the rigid motion: SHIFT*sin(2 pi t) and LIFT*sin(4 pi t)
// pixels, TURN*sin(2 pi t) degrees, a scale of 1 + GROW*sin(pi t).
struct RigidMotion {
    double shift = 24, lift = 10, turn = 5, grow = 0.06;
};

// The options both tools take.
struct ClipOptions {
    std::string photo, out;
    int frames = 50;
    int width = 640, height = 360;
    double zoom = 1;
    RigidMotion motion;
};

// How a tool's own option was taken.
enum class OptionTaken { Good, Bad, Unknown };
using OwnOption = std::function<OptionTaken(const std::string& name, const char* value)>;

// Reads "--name VALUE" pairs. --help or -h prints `usage` on standard output
// and ends the program with status 0; --photo, --out, --frames, --size,
// --zoom and --amplitudes go into `clip`; every other name goes to `own`.
// False with `error` for a name without a value, a bad value or an unknown
// name.
bool readClipOptions(int argc, char** argv, void (*usage)(FILE*), ClipOptions& clip,
                     const OwnOption& own, std::string& error);

// Photo pixel -> frame pixel in frame k: the photo's centre at (cx, cy) plus
// the motion's shift and lift, then (dx, dy) further; turned and scaled
// (`zoom` times the motion's scale) about its centre.
cv::Matx23d rigidPlacement(const RigidMotion& motion, int k, int frames, const cv::Size& photo,
                           double cx, double cy, double dx, double dy, double zoom);

// `writer` opened on `path` through FFmpeg (MJPG at quality 95); false when
// the video cannot be written.
bool openClipWriter(cv::VideoWriter& writer, const std::string& path, int fourcc, double fps,
                    const cv::Size& size);
