#include "head_motion.h"
#include "motion_fit.h"

#include "drawn_face.h"
#include "step_records.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <limits>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace {

const int W = 320, H = 240;

// Corners in general position around the frame.
std::vector<cv::Point2f> corners(int n)
{
    std::vector<cv::Point2f> p;
    cv::RNG rng(11);
    for (int i = 0; i < n; ++i)
        p.emplace_back(rng.uniform(40.f, 280.f), rng.uniform(30.f, 210.f));
    return p;
}

// The two rows of one corner, built independently in double.
void rowsOf(cv::Point2f from, double r[2][8])
{
    const double x = from.x - W / 2, y = from.y - H / 2;
    const double a[2][8] = {{1, x, y, 0, 0, 0, -x * x, -x * y}, {0, 0, 0, 1, x, y, -x * y, -y * y}};
    std::copy(&a[0][0], &a[0][0] + 16, &r[0][0]);
}

// Least-squares reference with the given right side: QR for a full system,
// the minimum-norm A^T (A A^T)^-1 b for fewer than four corners.
std::vector<double> reference(const std::vector<cv::Point2f>& from,
                              const std::vector<cv::Point2f>& step)
{
    const int n = int(from.size());
    cv::Mat A(2 * n, 8, CV_64F), b(2 * n, 1, CV_64F), s;
    for (int i = 0; i < n; ++i) {
        double r[2][8];
        rowsOf(from[i], r);
        for (int k = 0; k < 8; ++k) {
            A.at<double>(2 * i, k) = r[0][k];
            A.at<double>(2 * i + 1, k) = r[1][k];
        }
        b.at<double>(2 * i) = step[i].x;
        b.at<double>(2 * i + 1) = step[i].y;
    }
    if (n >= 4) {
        cv::solve(A, b, s, cv::DECOMP_QR);
    } else {
        s = A.t() * (A * A.t()).inv() * b;
    }
    return std::vector<double>(s.begin<double>(), s.end<double>());
}

MotionModel fit(const std::vector<cv::Point2f>& from, const std::vector<cv::Point2f>& to)
{
    MotionModel m;
    for (float& a : m.a)
        a = 99; // must be overwritten
    fitMotionModel(from.data(), to.data(), int(from.size()), W, H, m);
    return m;
}

void expectModel(const MotionModel& m, const std::vector<double>& expected, double tolerance)
{
    for (int k = 0; k < 8; ++k)
        EXPECT_NEAR(m.a[k], expected[k], tolerance * std::max(1.0, std::fabs(expected[k])))
            << "a" << k;
}

TEST(FitMotionModel, KnownMotionsOfCornerSets)
{
    const std::vector<cv::Point2f> from = corners(30);
    struct Case {
        const char* what;
        std::vector<double> expected;
        double tolerance;
    } cases[] = {
        {"translation (3, -2)", {3, 0, 0, -2, 0, 0, 0, 0}, 1e-4},
        {"expansion 0.01 about the image centre", {0, 0.01, 0, 0, 0, 0.01, 0, 0}, 1e-5},
        {"affine with perspective", {1.5, 0.02, -0.01, -0.5, 0.015, -0.02, 2e-5, -1e-5}, 1e-4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<double>& a = c.expected;
        std::vector<cv::Point2f> to;
        for (const cv::Point2f& p : from) {
            const double x = p.x - W / 2, y = p.y - H / 2;
            const double u = a[0] + a[1] * x + a[2] * y - a[6] * x * x - a[7] * x * y;
            const double v = a[3] + a[4] * x + a[5] * y - a[6] * x * y - a[7] * y * y;
            to.emplace_back(float(p.x + u), float(p.y + v));
        }
        expectModel(fit(from, to), a, c.tolerance);
    }
}

TEST(FitMotionModel, LongStepsEnterAsStillCorners)
{
    // Twelve corners move by (3, -2); one more takes a step of the given kind.
    const std::vector<cv::Point2f> base = corners(12);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        cv::Point2f step;
        bool still;
        const char* what;
    } cases[] = {
        {{15, 0}, true, "exactly 15 px counts as still"},
        {{9, -12}, true, "15 px diagonally counts as still"},
        {{14.9f, 0}, false, "14.9 px moves"},
        {{-40, 3}, true, "far step counts as still"},
        {{nan, 1}, true, "not a number counts as still"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<cv::Point2f> from = base, to, step;
        for (const cv::Point2f& p : base) {
            to.push_back(p + cv::Point2f(3, -2));
            step.emplace_back(3, -2);
        }
        from.emplace_back(150, 100);
        to.push_back(from.back() + c.step);
        step.push_back(c.still ? cv::Point2f(0, 0) : c.step);
        const MotionModel m = fit(from, to);
        expectModel(m, reference(from, step), 2e-3);
        // The odd corner visibly pulls the estimate either way.
        EXPECT_GT(std::fabs(m.a[0] - 3.0f) + std::fabs(m.a[3] + 2.0f), 0.01f);
    }
    // Every corner too far: the right side is zero and so is the model.
    std::vector<cv::Point2f> to;
    for (const cv::Point2f& p : base)
        to.push_back(p + cv::Point2f(20, 0));
    expectModel(fit(base, to), std::vector<double>(8, 0.0), 0);
}

TEST(FitMotionModel, NoCornerGivesZerosAndFewCornersTheMinimumNormSolution)
{
    expectModel(fit({}, {}), std::vector<double>(8, 0.0), 0);
    const std::vector<cv::Point2f> all = corners(3);
    const cv::Point2f steps[] = {{2, 1}, {-1, 0.5f}, {0.25f, -3}};
    for (int n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        std::vector<cv::Point2f> from(all.begin(), all.begin() + n), to, step;
        for (int i = 0; i < n; ++i) {
            to.push_back(from[i] + steps[i]);
            step.push_back(steps[i]);
        }
        const MotionModel m = fit(from, to);
        expectModel(m, reference(from, step), 2e-3);
        // The underdetermined system is met exactly.
        for (int i = 0; i < n; ++i) {
            double r[2][8], u = 0, v = 0;
            rowsOf(from[i], r);
            for (int k = 0; k < 8; ++k) {
                u += r[0][k] * m.a[k];
                v += r[1][k] * m.a[k];
            }
            EXPECT_NEAR(u, steps[i].x, 1e-3);
            EXPECT_NEAR(v, steps[i].y, 1e-3);
        }
    }
}

TEST(PredictCenter, MovesThePointByTheModelRoundingHalvesToEven)
{
    struct Case {
        MotionModel motion;
        cv::Point center, expected;
        const char* what;
    } cases[] = {
        {{{3, 0, 0, -2, 0, 0, 0, 0}}, {100, 50}, {103, 48}, "translation"},
        {{{0, 0.01f, 0, 0, 0, 0.01f, 0, 0}},
         {260, 40},
         {261, 39},
         "expansion: offset (100, -80) grows 1 %"},
        {{{0.5f, 0, 0, 1.5f, 0, 0, 0, 0}}, {100, 50}, {100, 52}, "100.5 -> 100, 51.5 -> 52"},
        {{{-0.5f, 0, 0, -2.5f, 0, 0, 0, 0}}, {101, 50}, {100, 48}, "100.5 -> 100, 47.5 -> 48"},
        {{{0, 0, 0, 0, 0, 0, 0.001f, 0}}, {170, 120}, {170, 120}, "x^2 term at x = 10: 0.1"},
        {{{0, 0, 0, 0, 0, 0, 0.001f, 0}},
         {200, 140},
         {198, 139},
         "x^2 term at (40, 20): -1.6, -0.8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(predictCenter(c.motion, c.center, W, H), c.expected);
    }
}

// One estimator call with its records; the motion model starts away from zero.
struct Estimator : StepRecords {
    std::string printed;

    Estimator(cv::Mat previous, cv::Mat current)
        : StepRecords(previous, current, cv::Mat(previous.size(), CV_8UC1, cv::Scalar(0)))
    {
        for (float& a : motion.a)
            a = 42;
    }
    void run(HeadEllipse& searchWindow, const HeadEllipse& head, int position,
             const cv::Mat* steadyRegion = nullptr)
    {
        testing::internal::CaptureStdout();
        estimateHeadMotion(searchWindow, head, prev, curr, window, records, console, steadyRegion);
        std::fflush(stdout);
        printed = testing::internal::GetCapturedStdout();
        recordGesture(true, position);
    }
};

std::vector<double> fieldsOf(const std::string& line)
{
    std::istringstream in(line);
    std::vector<double> f;
    double v;
    while (in >> v)
        f.push_back(v);
    return f;
}

TEST(EstimateHeadMotion, ShiftedTextureGivesItsTranslation)
{
    // Content moves by (+3, -2): current(x, y) = previous(x - 3, y + 2).
    const cv::Mat big = texture({W + 40, H + 40});
    Estimator e(big(cv::Rect(20, 20, W, H)).clone(), big(cv::Rect(17, 22, W, H)).clone());
    const HeadEllipse head {{150, 110}, {50, 60}, 20};
    HeadEllipse searchWindow {{150, 110}, {70, 80}, 0};
    e.run(searchWindow, head, 7);

    EXPECT_NEAR(e.motion.a[0], 3.0, 0.1);
    EXPECT_NEAR(e.motion.a[3], -2.0, 0.1);
    for (int k : {1, 2, 4, 5})
        EXPECT_NEAR(e.motion.a[k], 0.0, 2e-3) << "a" << k;
    for (int k : {6, 7})
        EXPECT_NEAR(e.motion.a[k], 0.0, 2e-5) << "a" << k;
    EXPECT_EQ(searchWindow.center, cv::Point(153, 108));
    EXPECT_EQ(searchWindow.size, cv::Size(70, 80));

    // One line: the stored parameters, then the position.
    char expected[256];
    int used = 0;
    for (float a : e.motion.a)
        used += std::snprintf(expected + used, sizeof expected - used, "%f ", double(a));
    std::snprintf(expected + used, sizeof expected - used, "7\n");
    EXPECT_EQ(e.gesture(), expected);

    // Corners were taken inside the head only: the mask is the drawn head.
    cv::Mat headMask(H, W, CV_8UC1, cv::Scalar(0));
    cv::ellipse(headMask, head.center, head.size, head.angle, 0, 360, cv::Scalar(255), cv::FILLED,
                cv::LINE_AA);
    EXPECT_EQ(cv::norm(e.window, headMask, cv::NORM_INF), 0.0);

    // Console: head line, the trackball's two lines, the Euler line again.
    std::istringstream lines(e.printed);
    std::string l[5];
    for (std::string& s : l)
        std::getline(lines, s);
    EXPECT_EQ(l[0], "head center: 150 110 head size: 50 60 head angle: 20.000000");
    EXPECT_EQ(l[1].rfind("angle and axis: ", 0), 0u) << l[1];
    EXPECT_EQ(l[2].rfind("eular angles: ", 0), 0u) << l[2];
    EXPECT_EQ(l[3], l[2]);
    EXPECT_TRUE(l[4].empty() && lines.eof());
    // The trackball saw the predicted centre.
    float pos[3];
    mapToTrackball(153, 108, 200, 200, pos);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(e.trackball.lastPos[i], pos[i]);
}

TEST(EstimateHeadMotion, StillHeadGivesNearZeroParameters)
{
    const cv::Mat img = texture({W, H}, 3);
    Estimator e(img, img.clone());
    HeadEllipse searchWindow {{150, 110}, {70, 80}, 0};
    e.run(searchWindow, {{150, 110}, {50, 60}, 0}, 12);
    for (int k = 0; k < 8; ++k)
        EXPECT_NEAR(e.motion.a[k], 0.0, 1e-4) << "a" << k;
    EXPECT_EQ(searchWindow.center, cv::Point(150, 110));
    const std::vector<double> f = fieldsOf(e.gesture());
    ASSERT_EQ(f.size(), 9u);
    EXPECT_EQ(f[8], 12);
}

TEST(EstimateHeadMotion, NoCornerInHeadStoresZerosAndStillRunsTheTrackball)
{
    // A flat previous frame has no corner at all.
    Estimator e(cv::Mat(H, W, CV_8UC1, cv::Scalar(128)), texture({W, H}));
    HeadEllipse searchWindow {{150, 110}, {70, 80}, 0};
    e.run(searchWindow, {{150, 110}, {50, 60}, 0}, 5);
    for (float a : e.motion.a)
        EXPECT_EQ(a, 0.0f);
    EXPECT_EQ(searchWindow.center, cv::Point(150, 110));
    EXPECT_EQ(e.gesture(),
              "0.000000 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000 5\n");
    EXPECT_NE(e.printed.find("angle and axis: "), std::string::npos);
    float pos[3];
    mapToTrackball(150, 110, 200, 200, pos);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(e.trackball.lastPos[i], pos[i]);
}

// A still head whose lower half (a mouth and jaw) moves by (0, 4): with the
// upper half as the steady region its motion is none; with a steady region
// of too few corners the whole head is measured, as without one.
TEST(EstimateHeadMotion, SteadyRegionKeepsMovingPartsOutOfTheModel)
{
    const cv::Mat prev = texture({W, H}, 5);
    cv::Mat curr = prev.clone();
    const int split = 120;
    // Below the split the content moves down by 4 px.
    for (int y = H - 1; y >= split + 4; --y)
        prev.row(y - 4).copyTo(curr.row(y));
    const HeadEllipse head {{150, 110}, {50, 60}, 0};
    const cv::Mat upper = [&] {
        cv::Mat m(H, W, CV_8UC1, cv::Scalar(0));
        m(cv::Rect(0, 0, W, split - 10)).setTo(255);
        return m;
    }();
    const cv::Mat nothing(H, W, CV_8UC1, cv::Scalar(0));

    // Carried onto a point on the moving part, 50 px below the centre.
    auto movedAt = [](const MotionModel& m, double x, double y) {
        const float* a = m.a;
        return std::hypot(a[0] + a[1] * x + a[2] * y - a[6] * x * x - a[7] * x * y,
                          a[3] + a[4] * x + a[5] * y - a[6] * x * y - a[7] * y * y);
    };
    HeadEllipse window1 {{150, 110}, {70, 80}, 0}, window2 = window1, window3 = window1;
    Estimator whole(prev, curr), steady(prev, curr), fallback(prev, curr);
    whole.run(window1, head, 1);
    steady.run(window2, head, 1, &upper);
    fallback.run(window3, head, 1, &nothing);

    const double x = 150 - W / 2, y = 160 - H / 2;
    EXPECT_GT(movedAt(whole.motion, x, y), 1.0); // the mouth taken for the head
    EXPECT_LT(movedAt(steady.motion, x, y), 0.05);
    EXPECT_EQ(steady.printed.find("steady motion"), std::string::npos);
    // The corners were taken where head and region meet: the window drawn is
    // still the whole head.
    cv::Mat headMask(H, W, CV_8UC1, cv::Scalar(0));
    cv::ellipse(headMask, head.center, head.size, head.angle, 0, 360, cv::Scalar(255), cv::FILLED,
                cv::LINE_AA);
    EXPECT_EQ(cv::norm(steady.window, headMask, cv::NORM_INF), 0.0);

    // No corner in the region: the whole head's model, and a line saying so.
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(fallback.motion.a[k], whole.motion.a[k]) << "a" << k;
    EXPECT_EQ(window3.center, window1.center);
    EXPECT_NE(fallback.printed.find(
                  "steady motion: 0 corners in the steady region, the whole head used\n"),
              std::string::npos)
        << fallback.printed;
}

} // namespace
