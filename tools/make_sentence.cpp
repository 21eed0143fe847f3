// Writes the complete input tree of one synthetic sentence into a working
// directory: video, one landmark file per frame, calibration file, face
// cascade, the FAP output directory and a ground-truth file.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include <opencv2/videoio.hpp>

#include "talking_head.h"

namespace fs = std::filesystem;

namespace {

struct Options {
    std::string dir = ".";
    int sentence = 160;
    int frames = 25;
    int width = 320, height = 240;
    MotionScript script = MotionScript::Talk;
    unsigned seed = 1;
    std::string codec = "mjpg";
    double fps = 25;
    std::string cascade = "/usr/share/opencv4/haarcascades/haarcascade_frontalface_alt.xml";
};

void usage(FILE* out)
{
    std::fprintf(
        out,
        "usage: make-sentence [--dir DIR] [--sentence N] [--frames F] [--size WxH]\n"
        "                     [--motion still|translate|rotate|scale|rigid|talk|open|full]\n"
        "                     [--seed S] [--codec mjpg|ffv1] [--fps R] [--cascade FILE]\n"
        "Writes into DIR (default .): d:/tomel/final/videos/arctic_aNNNN.avi,\n"
        "d:/tomel/final/asfs/arctic_aNNNN_KKKK.asf, D:/tomel/final/fapu-arctic_a0005_0050.asf,\n"
        "haarcascade_frontalface_alt.xml, the output directories C:/Program Files/Zorvix/Faps/\n"
        "and c:/, and arctic_aNNNN_truth.txt.\n"
        "Defaults: sentence 160, 25 frames, 320x240, motion talk, seed 1, mjpg, 25 fps.\n");
}

bool parseOptions(int argc, char** argv, Options& o)
{
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            usage(stdout);
            std::exit(0);
        }
        if (i + 1 >= argc)
            return false;
        std::string value = argv[++i];
        if (arg == "--dir")
            o.dir = value;
        else if (arg == "--sentence")
            o.sentence = std::atoi(value.c_str());
        else if (arg == "--frames")
            o.frames = std::atoi(value.c_str());
        else if (arg == "--size") {
            if (std::sscanf(value.c_str(), "%dx%d", &o.width, &o.height) != 2)
                return false;
        } else if (arg == "--motion") {
            if (!parseMotionScript(value, o.script))
                return false;
        } else if (arg == "--seed")
            o.seed = static_cast<unsigned>(std::strtoul(value.c_str(), nullptr, 10));
        else if (arg == "--codec")
            o.codec = value;
        else if (arg == "--fps")
            o.fps = std::atof(value.c_str());
        else if (arg == "--cascade")
            o.cascade = value;
        else
            return false;
    }
    return o.frames >= 1 && o.width >= 64 && o.height >= 64 && o.fps > 0 &&
           (o.codec == "mjpg" || o.codec == "ffv1");
}

std::string formatted(const char* format, int a, int b = 0)
{
    char buffer[1024];
    std::snprintf(buffer, sizeof buffer, format, a, b);
    return buffer;
}

bool writePoints(const fs::path& path, const cv::Point2d* points, int count)
{
    FILE* file = std::fopen(path.c_str(), "w");
    if (!file)
        return false;
    for (int j = 0; j < count; ++j)
        std::fprintf(file, "%.9f %.9f\n", points[j].x, points[j].y);
    return std::fclose(file) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    Options o;
    if (!parseOptions(argc, argv, o)) {
        usage(stderr);
        return 2;
    }

    const fs::path root = o.dir;
    const fs::path videoDir = root / "d:/tomel/final/videos";
    const fs::path asfDir = root / "d:/tomel/final/asfs";
    const fs::path fapuDir = root / "D:/tomel/final";
    const fs::path fapDir = root / "C:/Program Files/Zorvix/Faps";
    const fs::path gestureDir = root / "c:";
    std::error_code error;
    for (const fs::path& d : {videoDir, asfDir, fapuDir, fapDir, gestureDir}) {
        fs::create_directories(d, error);
        if (error) {
            std::fprintf(stderr, "make-sentence: cannot create %s: %s\n", d.c_str(),
                         error.message().c_str());
            return 1;
        }
    }
    fs::copy_file(o.cascade, root / "haarcascade_frontalface_alt.xml",
                  fs::copy_options::overwrite_existing, error);
    if (error) {
        std::fprintf(stderr, "make-sentence: cannot copy the cascade %s: %s\n", o.cascade.c_str(),
                     error.message().c_str());
        return 1;
    }

    const HeadGeometry g = makeHeadGeometry(o.width, o.height);

    cv::Point2d calibration[kHeadCalibrationPoints];
    calibrationPoints(g, calibration);
    if (!writePoints(fapuDir / "fapu-arctic_a0005_0050.asf", calibration, kHeadCalibrationPoints)) {
        std::fprintf(stderr, "make-sentence: cannot write the calibration file\n");
        return 1;
    }

    const fs::path videoPath = videoDir / formatted("arctic_a%04d.avi", o.sentence);
    const int fourcc = o.codec == "ffv1" ? cv::VideoWriter::fourcc('F', 'F', 'V', '1')
                                         : cv::VideoWriter::fourcc('M', 'J', 'P', 'G');
    cv::VideoWriter writer(videoPath.string(), cv::CAP_FFMPEG, fourcc, o.fps,
                           cv::Size(o.width, o.height));
    if (!writer.isOpened()) {
        std::fprintf(stderr, "make-sentence: cannot write the video %s\n", videoPath.c_str());
        return 1;
    }

    const fs::path truthPath = root / formatted("arctic_a%04d_truth.txt", o.sentence);
    FILE* truth = std::fopen(truthPath.c_str(), "w");
    if (!truth) {
        std::fprintf(stderr, "make-sentence: cannot write %s\n", truthPath.c_str());
        return 1;
    }
    std::fprintf(
        truth,
        "# sentence %d, %d frames, %dx%d, motion %s, seed %u; face centre %.3f %.3f, R %.3f px\n"
        "# frame tx ty angle scale mouth_open brow_raise d25y d29y d16y d21y d67y d60y\n"
        "# tx ty: translation of the face centre (px); angle: in-plane rotation (rad, clockwise\n"
        "# on screen); scale: relative size; mouth_open, brow_raise: face units of R;\n"
        "# dJy: deformation-only vertical displacement of landmark J from the neutral face in the\n"
        "# same pose, fraction of the picture height (y down).\n",
        o.sentence, o.frames, o.width, o.height, motionScriptName(o.script), o.seed, g.centreX,
        g.centreY, g.radius);

    cv::RNG rng(o.seed);
    cv::Mat image;
    for (int k = 0; k < o.frames; ++k) {
        const HeadFrame f = headFrameAt(o.script, k, o.frames);
        drawHead(g, f, rng, image);
        writer.write(image);

        cv::Point2d points[kHeadLandmarks];
        imageLandmarks(g, f, points);
        const fs::path asf = asfDir / formatted("arctic_a%04d_%04d.asf", o.sentence, k);
        if (!writePoints(asf, points, kHeadLandmarks)) {
            std::fprintf(stderr, "make-sentence: cannot write %s\n", asf.c_str());
            std::fclose(truth);
            return 1;
        }

        HeadFrame rigid = f;
        rigid.mouthOpen = 0;
        rigid.browRaise = 0;
        cv::Point2d neutral[kHeadLandmarks];
        imageLandmarks(g, rigid, neutral);
        auto dy = [&](int j) { return points[j].y - neutral[j].y; };
        std::fprintf(truth, "%d %.6f %.6f %.9f %.9f %.6f %.6f %.9f %.9f %.9f %.9f %.9f %.9f\n", k,
                     f.tx, f.ty, f.angle, f.scale, f.mouthOpen, f.browRaise, dy(25), dy(29), dy(16),
                     dy(21), dy(67), dy(60));
    }
    writer.release();
    if (std::fclose(truth) != 0) {
        std::fprintf(stderr, "make-sentence: cannot write %s\n", truthPath.c_str());
        return 1;
    }
    return 0;
}
