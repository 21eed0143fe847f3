// What loading the models and predicting a shape cost: the shape model from
// its cache (mapped and checked), what the previous form of the cache cost
// on top (rebuilding dlib's predictor object by object), the face detector
// from its cached bytes, and dlib's predictor against the plain trees on the
// same boxes. A bench program, not a test: the figures depend on the machine
// and its load.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <time.h>

#include <dlib/image_processing.h>
#include <dlib/image_processing/frontal_face_detector.h>
#include <dlib/opencv/cv_image.h>

#include <opencv2/imgcodecs.hpp>

#include "model_cache.h"
#include "shape_trees.h"
#include "shape_trees_dlib.h"

namespace {

double processorSeconds()
{
    // This clock adds up the processor time of all threads of the process, so the processor figure
    // can exceed the wall clock one when work runs in parallel, and falls below it while the
    // process waits.
    timespec t;
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

double wallSeconds()
{
    // The steady clock is never set back, so differences stay valid if the system time changes; a
    // single value means nothing by itself.
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Both in seconds; row() scales them for printing.
struct Cost {
    double wall, cpu;
};

// The median of `runs` runs of `work`, wall clock and processor time apart.
Cost median(int runs, const std::function<void()>& work)
{
    std::vector<double> walls, cpus;
    for (int i = 0; i < runs; ++i) {
        // The wall clock is read first here and last below, so its interval encloses the processor
        // one.
        const double w = wallSeconds(), c = processorSeconds();
        work();
        cpus.push_back(processorSeconds() - c);
        walls.push_back(wallSeconds() - w);
    }
    // Each list is sorted by itself, so the two medians may come from different runs.
    std::sort(walls.begin(), walls.end());
    std::sort(cpus.begin(), cpus.end());
    // With 11 runs this is index 5, the true middle; an even count would give the upper of the two
    // middle values. `runs` must be at least 1, or there is no element to read.
    return {walls[walls.size() / 2], cpus[cpus.size() / 2]};
}

void row(const char* what, Cost c, double scale, const char* unit)
{
    std::printf("| %s | %.3f %s | %.3f %s |\n", what, c.wall * scale, unit, c.cpu * scale, unit);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || std::string(argv[1]) == "--help") {
        std::fputs("usage: shape-trees-bench PHOTO [MODEL]\n"
                   "Median costs of loading the shape model from its cache, of rebuilding\n"
                   "dlib's predictor from it, of loading the face detector from its cached\n"
                   "bytes, and of one shape prediction by dlib and by the plain trees on\n"
                   "boxes about the face that dlib's detector finds in PHOTO (grey).\n",
                   argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    const std::string model =
        argc > 2 ? argv[2] : "/usr/share/dlib/shape_predictor_68_face_landmarks.dat";
    const cv::Mat gray = cv::imread(argv[1], cv::IMREAD_GRAYSCALE);
    if (gray.empty()) {
        std::fprintf(stderr, "shape-trees-bench: cannot read %s\n", argv[1]);
        return 1;
    }
    std::string problem, error;
    ShapeTrees trees;
    // Loaded once before any timing, so that building the cache is not part of the first row's
    // figures.
    if (!loadShapeModel(model, trees, problem, error)) { // builds the cache if needed
        std::fprintf(stderr, "shape-trees-bench: %s\n", error.c_str());
        return 1;
    }
    if (!problem.empty())
        std::fprintf(stderr, "shape-trees-bench: cache not written (%s)\n", problem.c_str());

    std::puts("| step | wall clock | processor |\n|---|---|---|");
    row("shape model from the cache (map + index check)",
        median(11,
               [&] {
                   ShapeTrees t;
                   loadShapeModel(model, t, problem, error);
               }),
        1e3, "ms");
    dlib::shape_predictor predictor;
    row("rebuilding dlib's predictor from the cached arrays",
        median(5,
               [&] {
                   // A fresh predictor in each run, so that no run profits from storage an earlier
                   // one left; its destruction is timed too.
                   dlib::shape_predictor p;
                   dlibShapePredictor(trees, p);
               }),
        1e3, "ms");
    // The timed predictors are gone by now; this one serves the comparison and the timing further
    // down.
    dlibShapePredictor(trees, predictor);
    std::string bytes;
    row("face detector: cached bytes read",
        median(11, [&] { bytes = frontalFaceDetectorBytes(problem); }), 1e3, "ms");
    dlib::frontal_face_detector detector;
    row("face detector: dlib::deserialize of those bytes",
        median(11,
               [&] {
                   // Reading uses up the stream, so each run needs a new one; copying the bytes
                   // into it is part of the measured time.
                   std::istringstream in(bytes);
                   dlib::deserialize(detector, in);
               }),
        1e3, "ms");

    // Wraps the pixels of `gray` without copying them, so `gray` must outlive it.
    const dlib::cv_image<unsigned char> image(gray);
    const std::vector<dlib::rectangle> faces = detector(image);
    if (faces.empty()) {
        std::fprintf(stderr, "shape-trees-bench: no face in %s\n", argv[1]);
        return 1;
    }
    // 64 boxes about the face, shifted and scaled by a few pixels, as a
    // followed face's boxes are from frame to frame.
    std::vector<dlib::rectangle> boxes;
    for (int k = 0; k < 64; ++k) {
        const dlib::rectangle f = faces[0];
        // dx runs from -3 to 3, dy from -2 to 2 and grow from 0 to 2. For k = 10 they are 0, -1
        // and 1: left moves by -1, top by -2, right by 1 and bottom by 0. No two of the 64 boxes
        // are alike.
        const long dx = k % 7 - 3, dy = (k / 7) % 5 - 2, grow = k % 3;
        boxes.emplace_back(f.left() + dx - grow, f.top() + dy - grow, f.right() + dx + grow,
                           f.bottom() + dy + grow);
    }
    const GrayView view {gray.ptr<unsigned char>(), gray.cols, gray.rows, gray.step[0]};
    float shape[2 * 68];
    long x[68], y[68];
    ShapeScratch scratch;
    // A model with another number of points counts as different from the start, and the point
    // comparison is then skipped.
    bool same = trees.parts == 68;
    for (const dlib::rectangle& r : boxes) {
        const dlib::full_object_detection d = predictor(image, r);
        predictShapeTrees(trees, view, {r.left(), r.top(), r.right(), r.bottom()}, scratch, shape,
                          x, y);
        for (int i = 0; same && i < 68; ++i)
            same = d.part(i).x() == x[i] && d.part(i).y() == y[i];
    }
    // Each timed run below covers all 64 boxes, which makes it long against the clock's
    // resolution; a run of 6.4 ms prints as 0.1 ms per shape.
    const double per = 1.0 / double(boxes.size());
    Cost dlibCost = median(9, [&] {
        for (const dlib::rectangle& r : boxes)
            predictor(image, r);
    });
    Cost flatCost = median(9, [&] {
        for (const dlib::rectangle& r : boxes)
            predictShapeTrees(trees, view, {r.left(), r.top(), r.right(), r.bottom()}, scratch,
                              shape, x, y);
    });
    row("one shape, dlib::shape_predictor", {dlibCost.wall * per, dlibCost.cpu * per}, 1e3, "ms");
    row("one shape, plain trees", {flatCost.wall * per, flatCost.cpu * per}, 1e3, "ms");
    std::printf("\n%s points on all %zu boxes\n", same ? "same" : "DIFFERENT", boxes.size());
    // A single differing coordinate makes the program fail, though the timings are still printed.
    return same ? 0 : 1;
}
