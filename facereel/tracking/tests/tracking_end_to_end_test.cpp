// The whole program on generated sentences: gesture lines against the known
// head motion, and the effect of the motion model on the measured lip FAPs.
#include "fap/fap_file.h"
#include "fap/fap_table.h"
#include "fap/landmarks.h"
#include "formats/calibration_file.h"
#include "formats/landmark_file.h"
#include "formats/sentence_layout.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct TruthFrame {
    int frame;
    double tx, ty, angle, scale;
};

struct Sentence {
    fs::path dir;
    int number, frames;
    std::vector<std::vector<double>> gesture; // nine fields per line
    std::vector<TruthFrame> truth;
    std::vector<std::vector<double>> fapLines; // value lines of the FAP file
};

std::vector<std::vector<double>> numberLines(const fs::path& path)
{
    std::ifstream in(path);
    std::vector<std::vector<double>> lines;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        std::vector<double> v;
        double x;
        while (fields >> x)
            v.push_back(x);
        lines.push_back(v);
    }
    return lines;
}

// Generates the sentence in a fresh directory and runs the program there.
Sentence runSentence(const std::string& motion, int number, int frames,
                     const std::string& size = "320x240")
{
    Sentence s {fs::temp_directory_path() /
                    ("tracking-e2e-" + std::to_string(::getpid()) + "-" + motion),
                number,
                frames,
                {},
                {},
                {}};
    fs::remove_all(s.dir);
    fs::create_directories(s.dir);
    const std::string dir = "'" + s.dir.string() + "'";
    const std::string make = std::string("'") + MAKE_SENTENCE_BIN + "' --dir " + dir +
                             " --sentence " + std::to_string(number) + " --frames " +
                             std::to_string(frames) + " --size " + size + " --motion " + motion +
                             " > /dev/null";
    EXPECT_EQ(std::system(make.c_str()), 0) << make;
    const std::string run =
        "cd " + dir + " && '" + FACEREEL_BIN + "' " + std::to_string(number) + " > console.txt";
    EXPECT_EQ(std::system(run.c_str()), 0) << run;

    const SentenceLayout layout {s.dir.string()};
    s.gesture = numberLines(gesturePath(layout));
    for (const std::vector<double>& t : numberLines(s.dir / (sentenceName(number) + "_truth.txt")))
        s.truth.push_back({int(t.at(0)), t.at(1), t.at(2), t.at(3), t.at(4)});
    const std::vector<std::vector<double>> fap = numberLines(fapPath(layout, number));
    for (size_t i = 2; i < fap.size(); i += 2)
        s.fapLines.push_back(fap[i]); // header, then mask/value pairs
    return s;
}

// Removes a sentence's directory when the test ends.
struct Cleanup {
    fs::path dir;
    ~Cleanup()
    {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
};

void expectLineStructure(const Sentence& s)
{
    ASSERT_EQ(s.gesture.size(), size_t(s.frames));
    for (int i = 0; i < s.frames; ++i) {
        ASSERT_EQ(s.gesture[i].size(), 9u) << "line " << i;
        EXPECT_EQ(s.gesture[i][8], i + 1) << "frame position of line " << i;
    }
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(s.gesture[0][k], 0.0);
}

TEST(TrackingEndToEnd, TranslatingHeadGivesItsStepPerFrame)
{
    const Sentence s = runSentence("translate", 5, 25);
    const Cleanup cleanup {s.dir};
    expectLineStructure(s);
    ASSERT_EQ(s.truth.size(), 25u);
    for (int k = 1; k < s.frames; ++k) {
        SCOPED_TRACE("frame " + std::to_string(k));
        const std::vector<double>& a = s.gesture[k];
        EXPECT_NEAR(a[0], s.truth[k].tx - s.truth[k - 1].tx, 0.5);
        EXPECT_NEAR(a[3], s.truth[k].ty - s.truth[k - 1].ty, 0.5);
        for (int j : {1, 2, 4, 5})
            EXPECT_LT(std::fabs(a[j]), 0.01) << "a" << j;
    }
}

TEST(TrackingEndToEnd, StillHeadGivesNearZeroParameters)
{
    const Sentence s = runSentence("still", 6, 20);
    const Cleanup cleanup {s.dir};
    expectLineStructure(s);
    for (int k = 1; k < s.frames; ++k) {
        SCOPED_TRACE("frame " + std::to_string(k));
        const std::vector<double>& a = s.gesture[k];
        EXPECT_LT(std::fabs(a[0]), 0.15);
        EXPECT_LT(std::fabs(a[3]), 0.15);
        for (int j : {1, 2, 4, 5})
            EXPECT_LT(std::fabs(a[j]), 0.005) << "a" << j;
    }
}

const int kLipFaps[] = {4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60};

// Lip FAP values (FAPU) of every frame, measured from the landmark files with
// the given per-frame motion models (models[k] moves frame k - 1 to frame k).
std::vector<std::vector<double>> lipFaps(const Sentence& s, const std::vector<MotionModel>& models)
{
    FapuSet fapus;
    const SentenceLayout layout {s.dir.string()};
    CalibrationPoints calibration;
    EXPECT_TRUE(readCalibrationFile(calibrationPath(layout), calibration).ok());
    computeFapus(calibration.point, fapus);
    FapChannel table[kFapCount];
    buildFapTable(table, fapus);
    LandmarkSet prev, curr, features;
    std::vector<std::vector<double>> values;
    for (int k = 0; k < s.frames; ++k) {
        EXPECT_TRUE(readLandmarkFile(landmarkPath(layout, s.number, k), k == 0 ? prev : curr).ok());
        if (k == 0)
            initFapValues(prev, table, fapus);
        else
            measureFaps(models[k], 320, 240, prev, curr, features, table);
        std::vector<double> row;
        for (int f : kLipFaps)
            row.push_back(table[f - 1].value);
        values.push_back(row);
    }
    return values;
}

// Sum over the lip FAPs of the largest distance from the value of frame `from`.
double drift(const std::vector<std::vector<double>>& values, size_t from)
{
    double total = 0;
    for (size_t f = 0; f < values[0].size(); ++f) {
        double worst = 0;
        for (size_t k = from; k < values.size(); ++k)
            worst = std::max(worst, std::fabs(values[k][f] - values[from][f]));
        total += worst;
    }
    return total;
}

TEST(TrackingEndToEnd, MotionModelRemovesRigidMotionFromLipFaps)
{
    // Translation, in-plane rotation and scale; the face itself never deforms.
    const Sentence s = runSentence("rigid", 7, 30);
    const Cleanup cleanup {s.dir};
    expectLineStructure(s);
    std::vector<MotionModel> measured(s.frames), none(s.frames);
    for (int k = 1; k < s.frames; ++k) {
        double size = 0;
        for (int j = 0; j < 8; ++j) {
            measured[k].a[j] = float(s.gesture[k][j]);
            size += std::fabs(s.gesture[k][j]);
        }
        ASSERT_GT(size, 0.0) << "head lost in frame "
                             << k; // then the driver would keep the last model
    }
    const double compensated = drift(lipFaps(s, measured), 0);
    const double raw = drift(lipFaps(s, none), 0);
    RecordProperty("lip_drift_compensated", std::to_string(compensated));
    RecordProperty("lip_drift_uncompensated", std::to_string(raw));
    EXPECT_GT(raw, 1000.0); // the rigid motion really moves the landmarks
    EXPECT_LT(compensated, 0.2 * raw) << "compensated " << compensated << " raw " << raw;

    // The written FAP file (filtered, scaled) drifts like the compensated
    // measurement, not like the raw one. Value lines: frame number, then the
    // active FAPs in file order; frame 0 is unscaled, so frame 1 is the base.
    ASSERT_EQ(s.fapLines.size(), size_t(s.frames));
    std::vector<std::vector<double>> written;
    for (const std::vector<double>& line : s.fapLines) {
        ASSERT_EQ(line.size(), size_t(kActiveFapCount + 1));
        std::vector<double> row;
        for (int f : kLipFaps)
            for (int n = 0; n < kActiveFapCount; ++n)
                if (activeFaps[n] == f)
                    row.push_back(line[n + 1] / fapOutputScale(f));
        written.push_back(row);
    }
    const double writtenDrift = drift(written, 1);
    const double rawFromFrame1 = drift(lipFaps(s, none), 1);
    RecordProperty("lip_drift_written", std::to_string(writtenDrift));
    EXPECT_LT(writtenDrift, 0.2 * rawFromFrame1)
        << "written " << writtenDrift << " raw " << rawFromFrame1;
}

} // namespace
