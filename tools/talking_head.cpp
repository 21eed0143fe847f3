/*
 * Turns a script name and a frame number into a synthetic face, both as a picture and as exact
 * point positions. The script selects which pose and deformation fields leave their neutral
 * values, and a frame's state depends on nothing but the script and the frame number, so frames
 * can be produced in any order. Landmarks are first laid out in face units from the constants
 * below and then carried into the picture by facePointToImage. drawHead places its ellipses
 * through the same mapping and constants. The random generator passed to drawHead is the only
 * state that carries over from one picture to the next.
 */
#include "talking_head.h"

#include <cmath>

#include <opencv2/imgproc.hpp>

namespace {

const double kPi = 3.14159265358979323846;

// Neutral face layout, face units.
const double kFaceHalfWidth = 0.75;
// The iris radius 0.065 stays below the eye's half height 0.07, so the drawn iris fits inside the
// white.
const double kEyeY = -0.2, kEyeX = 0.33, kEyeHalfW = 0.15, kEyeHalfH = 0.07, kIris = 0.065;
const double kBrowY = -0.38, kBrowHalfW = 0.19, kBrowHalfH = 0.035;
const double kNoseBottomY = 0.25;
// The inner half width plus the lip thickness gives the outer half width (0.22 + 0.06 = 0.28), so
// the lips are as thick at the corners as in the middle.
const double kMouthY = 0.5, kMouthHalfW = 0.28, kInnerHalfW = 0.22, kLipThickness = 0.06;

// Triangle wave of slope +-1 between -amplitude and +amplitude, 0 at k = 0.
double triangle(int k, int amplitude)
{
    // The amplitude must be positive, since the period is used as a divisor. With amplitude 20 the
    // period is 80: k = 30 gives 40 - 30 = 10 and k = 70 gives 70 - 80 = -10.
    const int period = 4 * amplitude;
    // The remainder of a negative k is negative in C++, so the period is added before the second
    // remainder: k = -5 becomes phase 75 and yields -5.
    int phase = ((k % period) + period) % period;
    if (phase <= amplitude)
        return phase;
    if (phase <= 3 * amplitude)
        return 2 * amplitude - phase;
    return phase - 4 * amplitude;
}

// Linear rise from 0 to 1 that then stays at 1; with 4 ramp frames, k = 1 gives 0.25 and k = 4
// gives 1. The two early returns also keep a ramp of 0 frames from reaching the division.
double rampHold(int k, int rampFrames)
{
    if (k <= 0)
        return 0;
    if (k >= rampFrames)
        return 1;
    return static_cast<double>(k) / rampFrames;
}

// Height above the centre line of an ellipse of half axes (a, b) at u.
double ellipseHeight(double a, double b, double u)
{
    // Beyond the ellipse's ends t is negative, and returning 0 there keeps the square root
    // defined. A half axis b of 0 gives 0 everywhere, which is how a closed mouth collapses to a
    // line.
    double t = 1 - (u / a) * (u / a);
    return t > 0 ? b * std::sqrt(t) : 0;
}

void drawEllipse(cv::Mat& image, const HeadGeometry& g, const HeadFrame& f, double u, double v,
                 double halfW, double halfH, double startDeg, double endDeg,
                 const cv::Scalar& colour)
{
    // OpenCV reads centre and axes as fixed-point numbers with 8 fractional bits, so slow
    // movements show in steps of 1/256 pixel instead of jumping by whole pixels. A half width of
    // 57.6 pixels is passed as 14746.
    const int shift = 8;
    const double one = 1 << shift;
    cv::Point2d c = facePointToImage(g, f, u, v);
    double px = g.radius * f.scale;
    cv::Point centre(cvRound(c.x * one), cvRound(c.y * one));
    // A half axis that rounds to 0 is raised to 1, which is 1/256 pixel.
    cv::Size axes(std::max(1, cvRound(halfW * px * one)), std::max(1, cvRound(halfH * px * one)));
    cv::ellipse(image, centre, axes, f.angle * 180 / kPi, startDeg, endDeg, colour, cv::FILLED,
                cv::LINE_AA, shift);
}

} // namespace

namespace {

// The scripts' names, one table for both directions.
const struct {
    const char* name;
    MotionScript script;
} motionScripts[] = {
    {"still", MotionScript::Still},   {"translate", MotionScript::Translate},
    {"rotate", MotionScript::Rotate}, {"scale", MotionScript::Scale},
    {"rigid", MotionScript::Rigid},   {"talk", MotionScript::Talk},
    {"open", MotionScript::Open},     {"full", MotionScript::Full},
    {"hold", MotionScript::Hold},
};

} // namespace

// Exact, case-sensitive lookup. An unknown name returns false and leaves script as the caller set
// it.
bool parseMotionScript(const std::string& name, MotionScript& script)
{
    for (const auto& entry : motionScripts)
        if (name == entry.name) {
            script = entry.script;
            return true;
        }
    return false;
}

const char* motionScriptName(MotionScript script)
{
    for (const auto& entry : motionScripts)
        if (script == entry.script)
            return entry.name;
    return "?";
}

// The face size follows the height alone, so a height of 240 gives a radius of 76.8 pixels
// whatever the width. The noise keeps the default from the struct.
HeadGeometry makeHeadGeometry(int width, int height)
{
    HeadGeometry g;
    g.width = width;
    g.height = height;
    g.centreX = width / 2.0;
    g.centreY = height / 2.0;
    g.radius = 0.32 * height;
    return g;
}

// Starts from the neutral frame and changes only what the script moves. At k = 0 each term is
// zero, so every script begins with the neutral face.
HeadFrame headFrameAt(MotionScript script, int k, int frames)
{
    (void)frames;
    HeadFrame f;
    const bool translate = script == MotionScript::Translate || script == MotionScript::Rigid ||
                           script == MotionScript::Full;
    const bool rotate = script == MotionScript::Rotate || script == MotionScript::Rigid ||
                        script == MotionScript::Full;
    const bool scale = script == MotionScript::Scale || script == MotionScript::Rigid ||
                       script == MotionScript::Full;
    if (translate) {
        // 1.5 px right and 1 px up per frame, turning back every 40 frames.
        f.tx = 1.5 * triangle(k, 20);
        f.ty = -1.0 * triangle(k, 20);
    }
    // The angle swings by up to 4 degrees with a period of 50 frames and the size by 6 % with a
    // period of 60, so the two drift against each other.
    if (rotate)
        f.angle = 4.0 * kPi / 180 * std::sin(2 * kPi * k / 50.0);
    if (scale)
        f.scale = 1 + 0.06 * std::sin(2 * kPi * k / 60.0);
    if (script == MotionScript::Talk || script == MotionScript::Full) {
        // The raised cosine starts closed and never goes negative: the gap is 0 at k = 0, 0.16 at
        // k = 10 and 0 again at k = 20. The eyebrows use a period of 30 and peak at k = 15.
        f.mouthOpen = 0.16 * (0.5 - 0.5 * std::cos(2 * kPi * k / 20.0));
        f.browRaise = 0.05 * (0.5 - 0.5 * std::cos(2 * kPi * k / 30.0));
    }
    if (script == MotionScript::Open) {
        f.mouthOpen = 0.16 * rampHold(k, 4);
        f.browRaise = 0.05 * rampHold(k, 4);
    }
    if (script == MotionScript::Hold) {
        // Smooth steps: open over frames 1-6, close over frames 26-31.
        auto step = [](double t) {
            return t <= 0 ? 0.0 : t >= 1 ? 1.0 : 0.5 - 0.5 * std::cos(kPi * t);
        };
        // The second step cancels the first: k = 3 gives 0.5 - 0, k = 15 gives 1 - 0, k = 28 gives
        // 1 - 0.5 and k = 31 gives 1 - 1.
        const double open = step(k / 6.0) - step((k - 25) / 6.0);
        f.mouthOpen = 0.12 * open;
        // Half the lip gap, so the chin sinks by the same 0.06 as the lower lip.
        f.jawDrop = 0.06 * open;
    }
    return f;
}

// Rotates and scales about the face centre first and translates last, so tx and ty remain plain
// pixels whatever the scale. Because v points down, a positive angle turns clockwise on screen.
cv::Point2d facePointToImage(const HeadGeometry& g, const HeadFrame& f, double u, double v)
{
    const double c = std::cos(f.angle), s = std::sin(f.angle);
    const double r = g.radius * f.scale;
    return {g.centreX + f.tx + r * (c * u - s * v), g.centreY + f.ty + r * (s * u + c * v)};
}

void faceLandmarks(const HeadFrame& f, cv::Point2d p[kHeadLandmarks])
{
    // Jaw contour 0-12 over the lower half of the face, 6 the chin. The
    // speaker's right is on the left of the picture (u < 0).
    for (int j = 0; j <= 12; ++j) {
        double phi = kPi * j / 12;
        // The sine weights the jaw drop: the full amount at the chin (j = 6), nothing at the ends
        // (j = 0 and 12).
        p[j] = {-kFaceHalfWidth * std::cos(phi), std::sin(phi) * (1 + f.jawDrop)};
    }

    // Lips. The inner contour is an ellipse of half height open/2, the outer
    // one adds the lip thickness above and below.
    const double halfGap = f.mouthOpen / 2;
    const double outerH = halfGap + kLipThickness;
    auto outerUp = [&](double u) {
        return cv::Point2d(u, kMouthY - ellipseHeight(kMouthHalfW, outerH, u));
    };
    auto outerDown = [&](double u) {
        return cv::Point2d(u, kMouthY + ellipseHeight(kMouthHalfW, outerH, u));
    };
    auto innerUp = [&](double u) {
        return cv::Point2d(u, kMouthY - ellipseHeight(kInnerHalfW, halfGap, u));
    };
    auto innerDown = [&](double u) {
        return cv::Point2d(u, kMouthY + ellipseHeight(kInnerHalfW, halfGap, u));
    };
    // The corners stay fixed at any opening, because both ellipses have zero height there. The
    // outer contour then runs along the upper lip to the other corner and back along the lower
    // lip, and the inner one does the same.
    p[13] = {-kMouthHalfW, kMouthY};
    p[14] = outerUp(-0.12);
    p[15] = outerUp(-0.06);
    p[16] = outerUp(0);
    p[17] = outerUp(0.06);
    p[18] = outerUp(0.12);
    p[19] = {kMouthHalfW, kMouthY};
    p[20] = outerDown(0.12);
    p[21] = outerDown(0);
    p[22] = outerDown(-0.12);
    p[23] = {-kInnerHalfW, kMouthY};
    p[24] = innerUp(-0.1);
    p[25] = innerUp(0);
    p[26] = innerUp(0.1);
    p[27] = {kInnerHalfW, kMouthY};
    p[28] = innerDown(0.1);
    p[29] = innerDown(0);
    p[30] = innerDown(-0.1);

    // Nose 31-39: bridge, sides, nostrils 34/38, bottom 36.
    p[31] = {0, -0.1};
    p[32] = {-0.05, 0.05};
    p[33] = {-0.08, 0.18};
    p[34] = {-0.07, 0.23};
    p[35] = {-0.035, kNoseBottomY};
    p[36] = {0, kNoseBottomY};
    p[37] = {0.035, kNoseBottomY};
    p[38] = {0.07, 0.23};
    p[39] = {0.08, 0.18};

    // Eyes: right eye 40-48 (44 upper lid, 48 lower lid), 49 its pupil;
    // left eye 50-56 (52 upper lid, 56 lower lid), 57 its pupil.
    auto eyePoint = [&](double cx, double deg) {
        double a = deg * kPi / 180;
        return cv::Point2d(cx + kEyeHalfW * std::cos(a), kEyeY + kEyeHalfH * std::sin(a));
    };
    const double rightEye[9] = {180, 205, 230, 255, 270, 295, 320, 0, 90};
    for (int m = 0; m < 9; ++m)
        p[40 + m] = eyePoint(-kEyeX, rightEye[m]);
    p[49] = {-kEyeX, kEyeY};
    const double leftEye[7] = {180, 225, 270, 315, 0, 45, 90};
    for (int m = 0; m < 7; ++m)
        p[50 + m] = eyePoint(kEyeX, leftEye[m]);
    p[57] = {kEyeX, kEyeY};

    // Eyebrows on their centre lines: right 58 outer .. 62 inner, 63-64 lower
    // edge; left 65 inner .. 69 outer, 70-71 lower edge.
    const double browY = kBrowY - f.browRaise;
    const double along[5] = {0.51, 0.42, 0.33, 0.24, 0.15};
    for (int m = 0; m < 5; ++m) {
        p[58 + m] = {-along[m], browY};
        // The reversed index makes the left eyebrow run from inner to outer: m = 0 takes 0.15 and
        // m = 4 takes 0.51.
        p[65 + m] = {along[4 - m], browY};
    }
    p[63] = {-0.40, browY + 0.03};
    p[64] = {-0.26, browY + 0.03};
    p[70] = {0.26, browY + 0.03};
    p[71] = {0.40, browY + 0.03};
}

void imageLandmarks(const HeadGeometry& g, const HeadFrame& f, cv::Point2d points[kHeadLandmarks])
{
    cv::Point2d face[kHeadLandmarks];
    faceLandmarks(f, face);
    for (int j = 0; j < kHeadLandmarks; ++j) {
        cv::Point2d q = facePointToImage(g, f, face[j].x, face[j].y);
        // x and y are divided by different lengths, so distances between these fractions must be
        // scaled back to pixels before they are compared.
        points[j] = {q.x / g.width, q.y / g.height};
    }
}

void calibrationPoints(const HeadGeometry& g, cv::Point2d points[kHeadCalibrationPoints])
{
    // A default frame has no pose or deformation. The points come in consecutive pairs, and their
    // order matters to whoever reads them by index.
    const HeadFrame neutral;
    const cv::Point2d face[kHeadCalibrationPoints] = {
        {-kMouthHalfW, kMouthY},
        {kMouthHalfW, kMouthY}, // mouth corners
        {-kEyeX, kEyeY},
        {kEyeX, kEyeY}, // eye centres
        {0, kEyeY},
        {0, kNoseBottomY}, // eye line, nose bottom
        {0, kNoseBottomY},
        {0, kMouthY}, // nose bottom, mouth line
        {-kEyeX, kEyeY - kIris},
        {-kEyeX, kEyeY + kIris}, // iris edges
    };
    for (int i = 0; i < kHeadCalibrationPoints; ++i) {
        cv::Point2d q = facePointToImage(g, neutral, face[i].x, face[i].y);
        points[i] = {q.x / g.width, q.y / g.height};
    }
}

void drawHead(const HeadGeometry& g, const HeadFrame& f, cv::RNG& rng, cv::Mat& image)
{
    // An existing buffer of the same size and type is reused; the row loop then overwrites all of
    // it, so nothing of an earlier picture remains.
    image.create(g.height, g.width, CV_8UC3);
    // Darker background with a soft vertical gradient.
    for (int y = 0; y < g.height; ++y)
        image.row(y).setTo(cv::Scalar(70 + 30.0 * y / g.height, 60 + 20.0 * y / g.height, 50));

    // Colours are in blue, green, red order.
    const cv::Scalar skin(120, 150, 205), nose(100, 128, 182), hair(30, 30, 40);
    const cv::Scalar brow(35, 35, 45), white(240, 240, 240), pupil(30, 25, 20);
    const cv::Scalar lip(50, 50, 190), cavity(40, 30, 70), nostril(60, 70, 110);

    drawEllipse(image, g, f, 0, 0, kFaceHalfWidth, 1.0, 0, 360, skin);
    // Angles 180 to 360 fill only the upper half, so the hair ends at v = -0.55, above even a
    // fully raised eyebrow.
    drawEllipse(image, g, f, 0, -0.55, 0.8, 0.5, 180, 360, hair);
    for (int side = -1; side <= 1; side += 2) {
        drawEllipse(image, g, f, side * kEyeX, kEyeY, kEyeHalfW, kEyeHalfH, 0, 360, white);
        drawEllipse(image, g, f, side * kEyeX, kEyeY, kIris, kIris, 0, 360, pupil);
        drawEllipse(image, g, f, side * kEyeX, kBrowY - f.browRaise, kBrowHalfW, kBrowHalfH, 0, 360,
                    brow);
    }
    drawEllipse(image, g, f, 0, 0.1, 0.1, 0.15, 0, 360, nose);
    for (int side = -1; side <= 1; side += 2)
        drawEllipse(image, g, f, side * 0.07, 0.23, 0.025, 0.02, 0, 360, nostril);
    drawEllipse(image, g, f, 0, kMouthY, kMouthHalfW, f.mouthOpen / 2 + kLipThickness, 0, 360, lip);
    // The lips are painted first and the cavity over them. For a practically closed mouth it is
    // skipped, because the minimum axis in drawEllipse could still leave a dark line.
    if (f.mouthOpen > 0.005)
        drawEllipse(image, g, f, 0, kMouthY, kInnerHalfW, f.mouthOpen / 2, 0, 360, cavity);

    // Blurring comes before the noise, which would otherwise be smoothed and lose its set
    // deviation.
    cv::GaussianBlur(image, image, cv::Size(5, 5), 0);
    // Without noise the generator is not advanced and the picture depends only on geometry and
    // frame.
    if (g.noise <= 0)
        return;
    // Noise has both signs, so the sum is formed in signed 16 bits. The conversion back saturates,
    // turning 254 + 5 into 255 instead of wrapping round.
    cv::Mat noise(image.size(), CV_16SC3);
    rng.fill(noise, cv::RNG::NORMAL, 0, g.noise);
    cv::Mat widened;
    image.convertTo(widened, CV_16SC3);
    widened += noise;
    widened.convertTo(image, CV_8UC3);
}
