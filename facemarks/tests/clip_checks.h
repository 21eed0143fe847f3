#pragma once
// Moved-photo clips, facemarks runs on them and the accuracy of the
// landmarks against the clip's known motion.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fap/fap_table.h"
#include "formats/landmark_file.h"
#include "scratch_dir.h"
#include "formats/sentence_layout.h"
#include "sentence_run.h"

using Affine = std::array<double, 6>; // frame-0 pixel -> frame-k pixel

inline std::string fixture(const std::string& name)
{
    return std::string(FIXTURE_DIR) + "/" + name;
}

// move-photo into `dir`: the clip `name` and its motion file `name`.tsv.
inline int movePhoto(const ScratchDir& dir, const std::string& name, const std::string& options)
{
    return shell(std::string(MOVE_PHOTO_BIN) + " --photo " + quoted(fixture("astronaut_face.png")) +
                 " --out " + quoted(dir.file(name)) + " --motion " +
                 quoted(dir.file(name + ".tsv")) + " " + options + " 2>&1");
}

inline std::vector<Affine> readMotion(const std::string& path)
{
    std::vector<Affine> motion;
    std::ifstream in(path);
    std::string header;
    std::getline(in, header);
    int frame;
    Affine m;
    while (in >> frame >> m[0] >> m[1] >> m[2] >> m[3] >> m[4] >> m[5])
        motion.push_back(m);
    return motion;
}

// facemarks with the given arguments (already quoted), in `dir`.
inline RunResult runFacemarks(const ScratchDir& dir, const std::string& args,
                              const std::string& environment = "")
{
    RunResult r;
    r.status = shell("cd " + quoted(dir.path().string()) + " && " + environment + " " +
                     FACEMARKS_BIN + " " + args + " > marks.out 2> marks.err");
    r.out = readText(dir.file("marks.out"));
    r.err = readText(dir.file("marks.err"));
    return r;
}

struct Pixel {
    double x, y;
};

// Landmarks of one frame in pixels; empty when the file cannot be read.
inline std::vector<Pixel> landmarkPixels(const SentenceLayout& layout, int sentence, int frame,
                                         int width, int height)
{
    LandmarkSet set;
    if (!readLandmarkFile(landmarkPath(layout, sentence, frame), set).ok())
        return {};
    std::vector<Pixel> pixels;
    for (const LandmarkPoint& p : set.point)
        pixels.push_back({p.x * width, p.y * height});
    return pixels;
}

// The landmark indices the FAP table reads.
inline std::vector<int> fapLandmarks()
{
    FapChannel table[kFapCount];
    buildFapTable(table, FapuSet {1, 1, 1, 1, 1, 1});
    std::set<int> read;
    for (const FapChannel& row : table)
        if (row.axis == 'x' || row.axis == 'y')
            read.insert(row.landmark);
    return {read.begin(), read.end()};
}

struct Accuracy {
    double median = 1e9, p95 = 1e9;
    int frames = 0;
};

// The median and 95th percentile of the distances measured over `frames`
// frames.
inline Accuracy accuracyOf(std::vector<double> distances, int frames)
{
    Accuracy a;
    a.frames = frames;
    if (distances.empty())
        return a;
    std::sort(distances.begin(), distances.end());
    a.median = distances[distances.size() / 2];
    a.p95 = distances[static_cast<size_t>(0.95 * (distances.size() - 1))];
    return a;
}

// Distances between the landmarks of frames first..last-1 and the frame-0
// landmarks moved by the known motion, over the FAP landmarks.
inline Accuracy landmarkAccuracy(const SentenceLayout& layout, int sentence,
                                 const std::vector<Affine>& motion, int first, int last, int width,
                                 int height)
{
    const std::vector<int> indices = fapLandmarks();
    const std::vector<Pixel> start = landmarkPixels(layout, sentence, 0, width, height);
    std::vector<double> distances;
    Accuracy a;
    if (start.empty())
        return a;
    for (int k = first; k < last; ++k) {
        const std::vector<Pixel> now = landmarkPixels(layout, sentence, k, width, height);
        if (now.empty())
            return a;
        const Affine& m = motion[k];
        for (int j : indices) {
            const double x = m[0] * start[j].x + m[1] * start[j].y + m[2];
            const double y = m[3] * start[j].x + m[4] * start[j].y + m[5];
            distances.push_back(std::hypot(now[j].x - x, now[j].y - y));
        }
        ++a.frames;
    }
    return accuracyOf(distances, a.frames);
}

// Every file under `root` by its path below it, with its bytes.
inline std::map<std::string, std::string> treeFiles(const std::string& root)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        if (entry.is_regular_file())
            files[std::filesystem::relative(entry.path(), root).string()] =
                readText(entry.path().string());
    return files;
}

// The report's rows, split at tabs.
inline std::vector<std::vector<std::string>> reportRows(const std::string& path)
{
    std::vector<std::vector<std::string>> rows;
    for (const std::string& line : splitLines(readText(path))) {
        std::vector<std::string> fields;
        size_t start = 0, tab;
        while ((tab = line.find('\t', start)) != std::string::npos) {
            fields.push_back(line.substr(start, tab - start));
            start = tab + 1;
        }
        fields.push_back(line.substr(start));
        rows.push_back(fields);
    }
    return rows;
}
