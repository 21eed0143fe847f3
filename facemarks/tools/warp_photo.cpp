// Makes a test clip of a face that speaks: a still photograph whose landmark
// mesh is deformed by a known non-rigid motion (the mouth opening and closing,
// the jaw dropping, the lip corners spreading, the brows rising), warped
// piecewise affinely over a triangulation of the points and border points,
// then moved by a known rigid motion. Optional cuts show the face at another
// place and size, or a second face (the mirrored photograph), from a given
// frame on. Writes the clip and, per frame, the known points: the points the
// shape predictor finds on the still photograph, carried by the same motion.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <opencv2/core/utils/logger.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include "cli/real_number.h"
#include "face_model.h"
#include "facemarks_options.h"
#include "landmark_mapping.h"
#include "photo_clip.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// From frame `first` on, the face lies (dx, dy) further and is `scale` times
// as large, or is the mirrored photograph.
struct Cut {
    int first = 0;
    double dx = 0, dy = 0, scale = 1;
    bool mirror = false;
};

struct Options {
    Options() { clip.frames = 150; } // unless --frames
    ClipOptions clip;
    std::string truth;
    std::string model = kDefaultModel;
    double openings = 5; // mouth cycles over the clip
    std::vector<Cut> cuts;
};

void usage(FILE* out)
{
    std::fputs(
        "usage: warp-photo --photo IMAGE --out CLIP --truth FILE [--frames N] [--size WxH]\n"
        "                  [--zoom Z] [--openings C] [--amplitudes SHIFT,LIFT,TURN,GROW]\n"
        "                  [--cut K:DX,DY,SCALE[,mirror]]...\n"
        "Writes CLIP (MJPG): IMAGE (times Z) on a grey background whose face speaks: over\n"
        "the N frames the mouth opens to about twice its height and closes C times (the\n"
        "jaw drops with it), the lip corners spread and the brows rise at their own\n"
        "rates; the face moves rigidly as move-photo moves it (SHIFT*sin(2 pi t),\n"
        "LIFT*sin(4 pi t) pixels, TURN*sin(2 pi t) degrees, scale 1 + GROW*sin(pi t)).\n"
        "--cut: from frame K on, the face lies DX,DY pixels further and is SCALE times as\n"
        "large; with 'mirror' it is the mirrored photograph (a second face).\n"
        "Defaults: 150 frames, 640x360, zoom 1, 5 openings, amplitudes 24,10,5,0.06.\n"
        "FILE gets a line per frame: frame, then x and y in pixels of the 72 layout\n"
        "points. The shape model is libdlib-data's, or FACEMARKS_MODEL.\n",
        out);
}

bool parseCut(const std::string& text, Cut& cut)
{
    char mirror[16] = "";
    const int n = std::sscanf(text.c_str(), "%d:%lf,%lf,%lf,%15s", &cut.first, &cut.dx, &cut.dy,
                              &cut.scale, mirror);
    cut.mirror = n == 5 && std::string(mirror) == "mirror";
    return (n == 4 || (n == 5 && cut.mirror)) && cut.first >= 1 && cut.scale > 0;
}

bool parseOptions(int argc, char** argv, Options& o, std::string& error)
{
    const OwnOption own = [&o](const std::string& name, const char* value) {
        bool ok = true;
        if (name == "--truth")
            o.truth = value;
        else if (name == "--openings")
            ok = parseRealNumber(value, o.openings) && o.openings >= 0;
        else if (name == "--cut") {
            Cut cut;
            ok = parseCut(value, cut);
            o.cuts.push_back(cut);
        } else
            return OptionTaken::Unknown;
        return ok ? OptionTaken::Good : OptionTaken::Bad;
    };
    if (!readClipOptions(argc, argv, usage, o.clip, own, error))
        return false;
    if (o.clip.photo.empty() || o.clip.out.empty() || o.truth.empty()) {
        error = "--photo, --out and --truth are needed";
        return false;
    }
    std::sort(o.cuts.begin(), o.cuts.end(),
              [](const Cut& a, const Cut& b) { return a.first < b.first; });
    return true;
}

// A photograph and the predictor's points on it, in photo pixels.
struct Face {
    cv::Mat image;
    std::vector<cv::Point2f> points; // 68
};

// The predictor's points on the photo, found on the photo framed in grey as
// a clip shows it.
bool findPoints(FaceModel& model, const cv::Mat& photo, std::vector<cv::Point2f>& points)
{
    const int pad = std::max(photo.cols, photo.rows) / 2;
    cv::Mat framed(photo.rows + 2 * pad, photo.cols + 2 * pad, CV_8UC3, cv::Scalar(112, 116, 120));
    photo.copyTo(framed(cv::Rect(pad, pad, photo.cols, photo.rows)));
    cv::Mat gray;
    cv::cvtColor(framed, gray, cv::COLOR_BGR2GRAY);
    std::vector<FaceDetection> faces;
    model.detect(gray, cv::Rect(0, 0, gray.cols, gray.rows), 1.0, faces);
    if (faces.empty())
        return false;
    FacePoints found;
    model.predict(gray, faces.front().box, found);
    points.clear();
    for (int i = 0; i < kFacePoints; ++i)
        points.emplace_back(static_cast<float>(found.x[i] - pad), static_cast<float>(found.y[i] - pad));
    return true;
}

// How far each point moves at full strength of each movement, photo pixels.
struct Movements {
    std::vector<cv::Point2f> open, spread, brows;
};

Movements movementsOf(const std::vector<cv::Point2f>& p)
{
    Movements m;
    m.open.assign(kFacePoints, {0, 0});
    m.spread.assign(kFacePoints, {0, 0});
    m.brows.assign(kFacePoints, {0, 0});
    // The mouth's outer height (upper to lower outer middle) and width.
    const float height = p[57].y - p[51].y;
    const float width = p[54].x - p[48].x;
    const float drop = height; // the outer height doubles
    const float noseY = p[33].y, chinY = p[8].y;
    // The lower lip and the chin drop by the full amount; the jaw by a share
    // that grows from the nose's height down to the chin.
    for (int i = 0; i <= 16; ++i) {
        const float share = std::clamp((p[i].y - noseY) / (chinY - noseY), 0.0f, 1.0f);
        m.open[i].y = drop * share * share;
    }
    for (int i : {55, 56, 57, 58, 59, 65, 66, 67})
        m.open[i].y = drop;
    // The lip corners go down by half, the upper lip rises a little.
    for (int i : {48, 54, 60, 64})
        m.open[i].y = drop / 2;
    for (int i : {49, 50, 51, 52, 53, 61, 62, 63})
        m.open[i].y = -drop / 10;
    // The corners spread sideways by a fifth of the mouth's width each, the
    // points between them in proportion.
    const float middle = (p[48].x + p[54].x) / 2;
    for (int i = 48; i <= 67; ++i)
        m.spread[i].x = 0.2f * width * (p[i].x - middle) / (width / 2);
    // The brows rise by a third of the eye-to-brow distance.
    const float rise = ((p[37].y - p[19].y) + (p[44].y - p[24].y)) / 6;
    for (int i = 17; i <= 26; ++i)
        m.brows[i].y = -rise;
    return m;
}

// Strengths of the three movements in frame k, each 0 at frame 0.
void strengths(const Options& o, int k, double& open, double& spread, double& brows)
{
    const double t = static_cast<double>(k) / (o.clip.frames - 1);
    open = 0.5 * (1 - std::cos(2 * kPi * o.openings * t));
    spread = 0.5 * (1 - std::cos(2 * kPi * (o.openings * 0.6) * t));
    brows = 0.5 * (1 - std::cos(2 * kPi * (o.openings * 0.4) * t));
}

// The triangulation of the points and the photo's border points, as index
// triples into the point list.
std::vector<cv::Vec3i> triangulate(const std::vector<cv::Point2f>& points, const cv::Size& size)
{
    cv::Subdiv2D subdiv(cv::Rect(-2, -2, size.width + 4, size.height + 4));
    for (const cv::Point2f& p : points)
        subdiv.insert(p);
    std::vector<cv::Vec6f> triangles;
    subdiv.getTriangleList(triangles);
    std::vector<cv::Vec3i> out;
    for (const cv::Vec6f& t : triangles) {
        cv::Vec3i index;
        bool known = true;
        for (int c = 0; c < 3; ++c) {
            const cv::Point2f v(t[2 * c], t[2 * c + 1]);
            int best = -1;
            for (size_t i = 0; i < points.size(); ++i)
                if (std::abs(points[i].x - v.x) < 0.01f && std::abs(points[i].y - v.y) < 0.01f)
                    best = static_cast<int>(i);
            known = known && best >= 0;
            index[c] = best;
        }
        if (known)
            out.push_back(index);
    }
    return out;
}

// The face and border points of the photo, the border ring fixed.
std::vector<cv::Point2f> withBorder(const std::vector<cv::Point2f>& face, const cv::Size& size)
{
    std::vector<cv::Point2f> all = face;
    const float w = static_cast<float>(size.width - 1), h = static_cast<float>(size.height - 1);
    for (int i = 0; i < 4; ++i) {
        const float f = i / 4.0f;
        all.emplace_back(f * w, 0);
        all.emplace_back(w, f * h);
        all.emplace_back(w - f * w, h);
        all.emplace_back(0, h - f * h);
    }
    return all;
}

// `source` warped so that each triangle of `from` lands on the same triangle
// of `to`.
void warpPiecewise(const cv::Mat& source, const std::vector<cv::Point2f>& from,
                   const std::vector<cv::Point2f>& to, const std::vector<cv::Vec3i>& triangles,
                   cv::Mat& out)
{
    out = source.clone();
    cv::Mat patch, mask;
    for (const cv::Vec3i& t : triangles) {
        const cv::Point2f src[3] = {from[t[0]], from[t[1]], from[t[2]]};
        const cv::Point2f dst[3] = {to[t[0]], to[t[1]], to[t[2]]};
        const cv::Rect box = cv::boundingRect(std::vector<cv::Point2f>(dst, dst + 3)) &
                             cv::Rect(0, 0, out.cols, out.rows);
        if (box.area() == 0)
            continue;
        cv::Point2f local[3];
        for (int c = 0; c < 3; ++c)
            local[c] = dst[c] - cv::Point2f(static_cast<float>(box.x), static_cast<float>(box.y));
        const cv::Mat m = cv::getAffineTransform(src, local);
        cv::warpAffine(source, patch, m, box.size(), cv::INTER_LINEAR, cv::BORDER_REFLECT_101);
        mask = cv::Mat::zeros(box.size(), CV_8U);
        cv::Point corners[3];
        for (int c = 0; c < 3; ++c)
            corners[c] = cv::Point(cvRound(local[c].x * 16), cvRound(local[c].y * 16));
        cv::fillConvexPoly(mask, corners, 3, cv::Scalar(255), cv::LINE_AA, 4);
        patch.copyTo(out(box), mask);
    }
}

// The open mouth shows its dark inside: the inner-lip polygon filled, its
// edge softened.
void darkenMouth(const std::vector<cv::Point2f>& points, double open, cv::Mat& image)
{
    if (open < 0.05)
        return;
    std::vector<cv::Point> inner;
    for (int i = 60; i <= 67; ++i)
        inner.emplace_back(cvRound(points[i].x * 16), cvRound(points[i].y * 16));
    cv::Mat mask = cv::Mat::zeros(image.size(), CV_8U);
    cv::fillPoly(mask, std::vector<std::vector<cv::Point>> {inner}, cv::Scalar(255), cv::LINE_AA,
                 4);
    cv::GaussianBlur(mask, mask, cv::Size(3, 3), 0);
    const cv::Vec3b dark(35, 30, 60);
    for (int y = 0; y < image.rows; ++y)
        for (int x = 0; x < image.cols; ++x) {
            const double a = mask.at<uchar>(y, x) / 255.0;
            if (a <= 0)
                continue;
            cv::Vec3b& px = image.at<cv::Vec3b>(y, x);
            for (int c = 0; c < 3; ++c)
                px[c] = cv::saturate_cast<uchar>((1 - a) * px[c] + a * dark[c]);
        }
}

// Photo pixel -> frame pixel in frame k, as move-photo places it, with the
// cut in force at frame k.
cv::Matx23d placement(const Options& o, const cv::Size& photo, int k, const Cut& cut)
{
    const ClipOptions& c = o.clip;
    return rigidPlacement(c.motion, k, c.frames, photo, c.width / 2.0, c.height / 2.0, cut.dx,
                          cut.dy, c.zoom * cut.scale);
}

} // namespace

int main(int argc, char** argv)
{
    Options o;
    std::string error;
    if (!parseOptions(argc, argv, o, error)) {
        std::fprintf(stderr, "warp-photo: %s\n", error.c_str());
        usage(stderr);
        return 2;
    }
    cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT);
    if (const char* model = std::getenv("FACEMARKS_MODEL"))
        o.model = model;
    Face faces[2];
    faces[0].image = cv::imread(o.clip.photo, cv::IMREAD_COLOR);
    if (faces[0].image.empty()) {
        std::fprintf(stderr, "warp-photo: cannot read image %s\n", o.clip.photo.c_str());
        return 1;
    }
    cv::flip(faces[0].image, faces[1].image, 1);
    FaceModel model;
    if (!model.load(o.model, error)) {
        std::fprintf(stderr, "warp-photo: %s\n", error.c_str());
        return 1;
    }
    Movements moves[2];
    std::vector<cv::Vec3i> triangles[2];
    for (int f = 0; f < 2; ++f) {
        if (!findPoints(model, faces[f].image, faces[f].points)) {
            std::fprintf(stderr, "warp-photo: no face found in %s\n", o.clip.photo.c_str());
            return 1;
        }
        moves[f] = movementsOf(faces[f].points);
        triangles[f] = triangulate(withBorder(faces[f].points, faces[f].image.size()),
                                   faces[f].image.size());
    }

    cv::VideoWriter writer;
    const cv::Size size(o.clip.width, o.clip.height);
    if (!openClipWriter(writer, o.clip.out, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 25,
                        size)) {
        std::fprintf(stderr, "warp-photo: cannot write video %s\n", o.clip.out.c_str());
        return 1;
    }
    FILE* truth = std::fopen(o.truth.c_str(), "w");
    if (!truth) {
        std::fprintf(stderr, "warp-photo: cannot write %s\n", o.truth.c_str());
        return 1;
    }
    std::fputs("frame\tx0\ty0\t...\tx71\ty71\n", truth);

    cv::Mat warped, canvas;
    for (int k = 0; k < o.clip.frames; ++k) {
        Cut cut;
        for (const Cut& c : o.cuts)
            if (k >= c.first)
                cut = c;
        const int f = cut.mirror ? 1 : 0;
        const Face& face = faces[f];
        double open, spread, brows;
        strengths(o, k, open, spread, brows);
        std::vector<cv::Point2f> moved = face.points;
        for (int i = 0; i < kFacePoints; ++i)
            moved[i] += static_cast<float>(open) * moves[f].open[i] +
                        static_cast<float>(spread) * moves[f].spread[i] +
                        static_cast<float>(brows) * moves[f].brows[i];
        warpPiecewise(face.image, withBorder(face.points, face.image.size()),
                      withBorder(moved, face.image.size()), triangles[f], warped);
        darkenMouth(moved, open, warped);

        const cv::Matx23d place = placement(o, face.image.size(), k, cut);
        canvas.create(size, CV_8UC3);
        canvas.setTo(cv::Scalar(112, 116, 120));
        cv::warpAffine(warped, canvas, place, canvas.size(), cv::INTER_LINEAR,
                       cv::BORDER_TRANSPARENT);
        writer.write(canvas);

        FacePoints known;
        for (int i = 0; i < kFacePoints; ++i) {
            known.x[i] = place(0, 0) * moved[i].x + place(0, 1) * moved[i].y + place(0, 2);
            known.y[i] = place(1, 0) * moved[i].x + place(1, 1) * moved[i].y + place(1, 2);
        }
        LandmarkSet layout;
        mapToLayout(known, o.clip.width, o.clip.height, layout);
        std::fprintf(truth, "%d", k);
        for (const LandmarkPoint& p : layout.point)
            std::fprintf(truth, "\t%.3f\t%.3f", p.x * o.clip.width, p.y * o.clip.height);
        std::fputc('\n', truth);
    }
    writer.release();
    if (std::fclose(truth) != 0) {
        std::fprintf(stderr, "warp-photo: cannot write %s\n", o.truth.c_str());
        return 1;
    }
    return 0;
}
