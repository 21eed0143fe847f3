// Both deliverables' gateway through the in-process host: texts byte for
// byte, argument handling, malformed calls, and the search through the host
// arrays against the straightforward search (names as file name strings included).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "literal_search.h"
#include "testhost.h"
#include "unit_problems.h"
#include "unit_selection_gateway.h"

namespace {

using testhost::Workspace;

// The gateway takes the variant as its first argument, while testhost::call takes a function with
// the MEX signature, so these two wrappers fix the variant. As plain functions of one type they
// can also stand together in the loops below that run the same check on both variants.
void framepick(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    unitSelectionGateway(UnitSelectionVariant::framepick, nlhs, plhs, nrhs, prhs);
}
void framepick2(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    unitSelectionGateway(UnitSelectionVariant::framepick2, nlhs, plhs, nrhs, prhs);
}

// Builds one element of the cluster argument. The values in frames are 1-based positions in
// target, the way the host counts. size is passed apart from frames, so that a test can state one
// that disagrees with the number of values, such as size 3 with two frames.
mxArray* clusterCell(Workspace& ws, std::vector<double> center, std::vector<double> frames,
                     double size)
{
    return ws.structure(
        {{"center", ws.column(center)}, {"frames", ws.row(frames)}, {"size", ws.scalar(size)}});
}
// Builds one element of the target argument. name comes in as a finished host array because it may
// be a number or a text, and the malformed-call test also puts other kinds of array there. mfcc
// may be longer than a source frame, which the join test of framepick2 relies on.
mxArray* frameCell(Workspace& ws, std::vector<double> mfcc, mxArray* name, double index)
{
    return ws.structure({{"name", name}, {"mfcc", ws.column(mfcc)}, {"index", ws.scalar(index)}});
}

// The worked example: three database frames, one cluster, source 0 then 5.
struct Example {
    Workspace ws;
    mxArray *source, *cluster, *target;
    explicit Example(std::vector<double> sourceValues = {0.0, 5.0})
    {
        source = ws.matrix(1, sourceValues.size(), sourceValues);
        // The only cluster holds all three frames, so in the plain search each source frame has
        // the states 1, 2 and 3 whatever its value, and the costs alone decide the result.
        cluster = ws.cell(1, 1, {clusterCell(ws, {0.0}, {1, 2, 3}, 3)});
        // Frames 1 and 2 have the same name and the indices 10 and 11, so a step from 1 to 2 is a
        // continuation and adds no join cost. Frame 3 has another name, and joining it to frame 1
        // costs their distance, 5.
        target =
            ws.cell(1, 3,
                    {frameCell(ws, {0.0}, ws.scalar(1), 10), frameCell(ws, {1.0}, ws.scalar(1), 11),
                     frameCell(ws, {5.0}, ws.scalar(2), 3)});
    }
};

// Compared byte for byte: the first three lines end in a space before the line break and the last
// one does not.
const char* const SIZE_LINES_1 = "number of features (mfcc) : 1 \n"
                                 "number of frames (source) : 2 \n"
                                 "number of clusters (data) : 1 \n"
                                 "number of frames (target) : 3\n";
// framepick2 prints one line more, the length of the database vectors, because its join may read
// more components than a source frame has.
const char* const SIZE_LINES_2 = "number of features (mfcc) : 1 \n"
                                 "clusters features  (mfcc) : 1 \n"
                                 "number of frames (source) : 2 \n"
                                 "number of clusters (data) : 1 \n"
                                 "number of frames (target) : 3\n";

// printed = head + the timing report for an utterance of length text and
// transitions; the elapsed time varies, so its two lines are checked by
// format and by their ratio.
void expectReport(const std::string& printed, const std::string& head, const char* length,
                  int transitions)
{
    // substr shortens itself when printed is shorter than head, so a missing text shows up as a
    // difference. The ASSERT then leaves the function before printed.substr(head.size()) below
    // could throw for a start beyond the end.
    ASSERT_EQ(printed.substr(0, head.size()), head) << printed;
    // length is passed as text and not as a number because the report must show the same digits,
    // for example 0.016 for two frames.
    const std::regex tail(std::string("([-+.e0-9]+) seconds for a length of ") + length +
                          " seconds\nreal-time ratio : ([-+.e0-9]+) \n" +
                          std::to_string(transitions) + "\n");
    std::smatch m;
    // The match results point into the searched string, so the rest has to live in a named
    // variable for as long as m is read.
    const std::string rest = printed.substr(head.size());
    // regex_match must cover the whole rest, so anything printed after the transition count makes
    // the check fail.
    ASSERT_TRUE(std::regex_match(rest, m, tail)) << rest;
    const double elapsed = std::stod(m[1]), ratio = std::stod(m[2]);
    EXPECT_GE(elapsed, 0.0);
    // Both numbers are read back from rounded text, so the ratio is compared with a relative
    // tolerance. The added 1e-12 keeps that tolerance above zero when the call was so quick that
    // the printed ratio is 0.
    EXPECT_NEAR(ratio, elapsed / std::stod(length), 1e-5 * (ratio + 1e-12));
}

// Uses EXPECT because the ASSERT macros can only return from a void function. After a failed call
// or a missing output it returns an empty vector, so the caller's comparison fails as well instead
// of reading an array that is not there.
std::vector<double> resultOf(const testhost::CallResult& r)
{
    EXPECT_FALSE(r.failed) << r.error;
    if (r.failed || r.outputs.empty() || !r.outputs[0])
        return {};
    return testhost::values(r.outputs[0]);
}

TEST(Gateway, UsageTextWithoutArgumentsAndSilenceWithOneOrTwo)
{
    const std::string usage =
        "[stateSequence] = framepick(source,cluster,target,weights,NBEST);\n\n"
        "\t source is a 2D matrix containing the features (e.g. MFCC) of the source (y_prime)\n"
        "\t\t dimension : [numberOfFeatures x numberOfFrames]\n\n"
        "\t cluster is an array of cells containing information about the clustering of the "
        "target database :\n"
        "\t\t dimension : [1 x numberOfClusters]\n"
        "\t\t each cell represents one cluster and contains 3 fields :\n"
        "\t\t\t center : 1D matrix of double [numberOfMFCC x 1] containing the features of \n"
        "\t\t\t\t the center of the cluster\n"
        "\t\t\t frames : 1D matrix of int [numberOfFramesInTheCluster] \n"
        "\t\t\t\t containing the index of the database (qrv) frames which are in this cluster.\n"
        "\t\t\t size : int [1 x 1] containing the number of database frames which are in this "
        "cluster.\n\n"
        "\t target is an array of cells containing information about the features of the "
        "target database :\n"
        "\t\t dimension : [1 x numberOfFramesInDatabase]\n"
        "\t\t each cell represents one frame and contains 3 fields :\n"
        "\t\t\t mfcc : 1D matrix of double [numberOfMFCC x 1] containing the features (mfcc) \n"
        "\t\t\t\t of each frame of the database.\n"
        "\t\t\t name : a string containing the name of the file from which the frame comes "
        "from \n\t\t\t\t (e.g. : 'a0082.wav')\n"
        "\t\t\t index : an integer value [1 x 1] containing the index of that frame in that "
        "file \n\t\t\t\t (e.g. : 123, meaning the 123rd frame of 'a0082.wav')\n\n"
        "\t weights (optional) : a 1D matrix of double value containing the weights for the "
        "weighted euclidian distance\n\n"
        "\t NBEST (optional) : an integer value. It's the number of states to select for the "
        "n-best\n\n"
        "\t out : a 1D matrix [numberOfFrames x 1]\n"
        "\t\t It contains the index of the frames of the database selected by the Viterbi "
        "algorithm\n"
        "\t\t (e.g. : 1234 means the 1234th frame of the database \n"
        "\t\t\t --> the 1234th element of the target structure\n"
        "\t\t --> you can get the frame using target.name(1234) and target.index(1234)\n\n";
    Example e;
    // The usage text names framepick for both variants, so one expected string serves the two
    // gateways.
    for (auto gateway : {framepick, framepick2}) {
        auto r = testhost::call(gateway, 1, {});
        EXPECT_EQ(r.printed, usage);
        EXPECT_EQ(r.outputs[0], nullptr);
        // With one or two arguments the call is neither an error nor a request for help: it prints
        // nothing and leaves the output slot null. At least source, cluster and target are needed
        // before a search starts.
        for (auto args : {std::vector<const mxArray*> {e.source},
                          std::vector<const mxArray*> {e.source, e.cluster}}) {
            auto quiet = testhost::call(gateway, 1, args);
            EXPECT_FALSE(quiet.failed);
            EXPECT_EQ(quiet.printed, "");
            EXPECT_EQ(quiet.outputs[0], nullptr);
        }
    }
}

TEST(Gateway, WorkedExampleReportsAndResults)
{
    Example e;
    // The path starts on frame 1, which equals the source value 0, and goes on to frame 2, its
    // continuation, with no join cost.
    auto one = testhost::call(framepick, 1, {e.source, e.cluster, e.target});
    EXPECT_EQ(resultOf(one), (std::vector<double> {1, 2}));
    expectReport(one.printed, SIZE_LINES_1, "0.016", 1);
    EXPECT_FALSE(one.wroteBeyondSlots);

    // Asks for zero outputs, yet a result is expected in slot 0: a MEX function may fill plhs[0]
    // then, and the host takes it as ans. Here staying on frame 1 costs 0, as much as continuing
    // to 2, and the first of equal costs wins. If the later step added its target costs, frame 1
    // would end at 5 and frame 2 at 4, so the expected 1, 1 also shows that framepick2 leaves them
    // out.
    auto two = testhost::call(framepick2, 0, {e.source, e.cluster, e.target});
    EXPECT_EQ(resultOf(two), (std::vector<double> {1, 1}));
    expectReport(two.printed, SIZE_LINES_2, "0.016", 1);
    EXPECT_FALSE(two.wroteBeyondSlots);
}

TEST(Gateway, HundredFramesLastLineAndLength)
{
    std::vector<double> source(100);
    for (size_t t = 0; t < source.size(); ++t)
        source[t] = double(t % 6);
    Example e(source);
    auto r = testhost::call(framepick, 1, {e.source, e.cluster, e.target});
    // The individual choices are left open; only one result per source frame is required. An
    // ASSERT stops the test here, since the report check says little about a search that failed.
    ASSERT_EQ(resultOf(r).size(), 100u);
    // The length is 100 frames of 0.008 seconds, printed as 0.8, and the last line counts the
    // steps between frames, one fewer than the frames.
    expectReport(r.printed,
                 "number of features (mfcc) : 1 \nnumber of frames (source) : 100 \n"
                 "number of clusters (data) : 1 \nnumber of frames (target) : 3\n",
                 "0.8", 99);
}

TEST(Gateway, NBestLineAndLimits)
{
    Example e;
    const std::string line2 =
        "N-best is activated : 2 states will be selected for each step of Viterbi\n";
    const std::string line3 =
        "N-best is activated : 3 states will be selected for each step of Viterbi\n";
    // 2.9 is cut to 2 and not rounded to 3. 50 is lowered to 3 because the cluster has only three
    // members, and the printed line shows the lowered number. An empty NBEST counts as not given,
    // so no line is printed at all.
    struct Case {
        const char* what;
        mxArray* nbest;
        std::string line;
    } cases[] = {
        {"2.9 truncates to 2", e.ws.scalar(2.9), line2},
        {"more than the cluster holds", e.ws.scalar(50), line3},
        {"empty means the plain search", e.ws.empty(), ""},
    };
    for (auto& c : cases) {
        auto r =
            testhost::call(framepick, 1, {e.source, e.cluster, e.target, e.ws.empty(), c.nbest});
        // The N-best line belongs directly after the size lines and before the timing report, so
        // it is appended to the expected head.
        expectReport(r.printed, SIZE_LINES_1 + c.line, "0.016", 1);
        EXPECT_FALSE(r.failed) << c.what;
    }
    // With 2 states frame 1 keeps members 3 and 2 (costs 0, 4): 1 -> 2 continues.
    auto r = testhost::call(framepick, 1,
                            {e.source, e.cluster, e.target, e.ws.empty(), e.ws.scalar(2.9)});
    EXPECT_EQ(resultOf(r), (std::vector<double> {1, 2}));
}

// Two features whose weights change the choice: with weight 0 on the second
// feature, member 2 (far only in that feature) matches the source exactly.
struct Weighted {
    Workspace ws;
    mxArray *source, *cluster, *target;
    Weighted()
    {
        // With a single source frame there is no join, so the result is the member with the lower
        // target cost. Unweighted, member 1 is at distance 1 and member 2 at distance 3; with the
        // weights 1 and 0 these become 1 and 0.
        source = ws.matrix(2, 1, {1.0, 0.0});
        cluster = ws.cell(1, 1, {clusterCell(ws, {0.0, 0.0}, {1, 2}, 2)});
        target = ws.cell(1, 2,
                         {frameCell(ws, {0.0, 0.0}, ws.scalar(1), 1),
                          frameCell(ws, {1.0, 3.0}, ws.scalar(2), 1)});
    }
};

TEST(Gateway, WeightsShapes)
{
    Weighted w;
    // Weights of a wrong length or in a 2 x 2 matrix are ignored without an error. Both such cases
    // begin with 1, 0, so a gateway that merely read the first two values would pick member 2, and
    // the expected 1 tells the difference.
    struct Case {
        const char* what;
        mxArray* weights;
        double expected;
    } cases[] = {
        {"row", w.ws.row({1.0, 0.0}), 2},
        {"column", w.ws.column({1.0, 0.0}), 2},
        {"all ones", w.ws.row({1.0, 1.0}), 1},
        {"empty", w.ws.empty(), 1},
        {"wrong length", w.ws.row({1.0, 0.0, 0.0}), 1},
        {"matrix", w.ws.matrix(2, 2, {1.0, 0.0, 0.0, 0.0}), 1},
    };
    for (auto& c : cases)
        for (auto gateway : {framepick, framepick2}) {
            auto r = testhost::call(gateway, 1, {w.source, w.cluster, w.target, c.weights});
            EXPECT_EQ(resultOf(r), std::vector<double> {c.expected}) << c.what;
        }
    // Leaving the argument out must give the same choice as an empty array or weights of all ones.
    auto none = testhost::call(framepick, 1, {w.source, w.cluster, w.target});
    EXPECT_EQ(resultOf(none), std::vector<double> {1});
}

TEST(Gateway, SecondVariantJoinWeightsAndLongerDatabaseVectors)
{
    // framepick2: source of 1 feature, database vectors of 2 (the join reads
    // both). Frame 0 takes member 1; frame 1 must choose between member 2
    // (join distance 1 in feature 0) and member 3 (join distance 2 in feature 1).
    Workspace ws;
    mxArray* source = ws.matrix(1, 2, {0.0, 10.0});
    // The first cluster has one member, which pins source frame 0 to frame 1. Source frame 1 is
    // nearest to the second center, so only frames 2 and 3 compete for it.
    mxArray* cluster =
        ws.cell(1, 2, {clusterCell(ws, {0.0}, {1}, 1), clusterCell(ws, {10.0}, {2, 3}, 2)});
    // All names differ, so no step is a continuation and each join is paid for by its distance.
    mxArray* target = ws.cell(1, 3,
                              {frameCell(ws, {0.0, 0.0}, ws.scalar(1), 1),
                               frameCell(ws, {1.0, 0.0}, ws.scalar(2), 1),
                               frameCell(ws, {0.0, 2.0}, ws.scalar(3), 1)});
    // Unweighted, the join costs 1 for frame 2 and 2 for frame 3, so 2 wins. The join weights 3, 1
    // turn this into 3 against 2 and frame 3 wins. The target weight 5 would also tip the choice
    // to 3 if it reached the join, as would the lone join weight 3 if it were applied, and for
    // both the expected result stays 2.
    struct Case {
        const char* what;
        std::vector<const mxArray*> extra;
        double expected;
    } cases[] = {
        {"no join weights", {}, 2},
        {"weights apply to the target cost only", {ws.row({5.0}), ws.empty()}, 2},
        {"join weights as a column", {ws.empty(), ws.empty(), ws.column({3.0, 1.0})}, 3},
        {"join weights as a row", {ws.empty(), ws.empty(), ws.row({3.0, 1.0})}, 3},
        {"join weights of another length", {ws.empty(), ws.empty(), ws.row({3.0})}, 2},
    };
    for (auto& c : cases) {
        std::vector<const mxArray*> args {source, cluster, target};
        // The optional arguments are found by position: weights, NBEST, then join weights. Empty
        // arrays hold the places of those left out.
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        auto r = testhost::call(framepick2, 1, args);
        EXPECT_EQ(resultOf(r), (std::vector<double> {1, c.expected})) << c.what;
        if (!r.failed) {
            // The line reports the 2 components of the database vectors although the source has
            // only 1 feature.
            EXPECT_NE(r.printed.find("clusters features  (mfcc) : 2 \n"), std::string::npos);
        }
    }
}

TEST(Gateway, NamesAsStringsAreWholeFileNames)
{
    // Frame 2 is index 11 of 'a0083.wav', frame 1 index 10 of 'a0082.wav':
    // not a continuation, although both names start with 'a'. As numbers
    // (both 97, what a first character gives) they would be one recording.
    Workspace ws;
    mxArray* source = ws.matrix(1, 2, {0.0, 10.0});
    mxArray* cluster =
        ws.cell(1, 2, {clusterCell(ws, {0.0}, {1}, 1), clusterCell(ws, {10.0}, {2, 3}, 2)});
    // Only the names vary between the three calls. Features and indices stay the same, so a
    // different result can come from nothing but the comparison of names.
    auto targetWith = [&](mxArray* n1, mxArray* n2, mxArray* n3) {
        return ws.cell(1, 3,
                       {frameCell(ws, {0.0}, n1, 10), frameCell(ws, {10.0}, n2, 11),
                        frameCell(ws, {9.0}, n3, 5)});
    };
    // With different names the step from frame 1 to frame 2 costs the full distance 10, and frame
    // 3 wins with 9.
    auto texts = testhost::call(
        framepick2, 1,
        {source, cluster,
         targetWith(ws.text("a0082.wav"), ws.text("a0083.wav"), ws.text("a0082.wav"))});
    EXPECT_EQ(resultOf(texts), (std::vector<double> {1, 3}));
    // Now frames 1 and 2 share a name and their indices 10 and 11 follow each other, so the step
    // is free and beats the 9 for frame 3.
    auto sameText = testhost::call(
        framepick2, 1,
        {source, cluster,
         targetWith(ws.text("a0082.wav"), ws.text("a0082.wav"), ws.text("a0083.wav"))});
    EXPECT_EQ(resultOf(sameText), (std::vector<double> {1, 2}));
    // Numbers are compared as numbers: two names of 97 count as one recording, just as two equal
    // strings do.
    auto codes = testhost::call(
        framepick2, 1, {source, cluster, targetWith(ws.scalar(97), ws.scalar(97), ws.scalar(98))});
    EXPECT_EQ(resultOf(codes), (std::vector<double> {1, 2}));
}

TEST(Gateway, MalformedCallsNameTheArgument)
{
    Workspace ws;
    Example e;
    // Wraps one structure as a complete cluster argument, so the expected messages speak of
    // cluster{1}.
    auto cl = [&](mxArray* s) { return ws.cell(1, 1, {s}); };
    // Puts the given structure in front of two valid frames. The database keeps its three frames,
    // and a complaint about the content has to name target{1}.
    auto tg = [&](mxArray* s) {
        return ws.cell(
            1, 3,
            {s, frameCell(ws, {1.0}, ws.scalar(1), 11), frameCell(ws, {5.0}, ws.scalar(2), 3)});
    };
    // clusterCell and frameCell fill in all three fields, so the cases with a missing field build
    // their structure from a free list here.
    auto structure = [&](std::vector<std::pair<std::string, mxArray*>> f) {
        return ws.structure(f);
    };
    // Infinity equals its own truncation, so a check for whole numbers alone would let it pass;
    // the range 1 .. 3 has to reject it.
    const double inf = std::numeric_limits<double>::infinity();
    // Each case spoils one argument and keeps the others usable, so the message can be tied to
    // that argument. Size 0 differs from size -1: it lies in the permitted range and is refused
    // only because a source frame has that cluster as its nearest. NBEST 0.9 fails because it is
    // truncated to 0 before it is compared with 1.
    struct Case {
        std::vector<const mxArray*> args;
        std::string message;
    } cases[] = {
        {{ws.empty(), e.cluster, e.target},
         "source must be a non-empty real double matrix [numberOfFeatures x numberOfFrames]"},
        {{ws.complexMatrix(1, 2), e.cluster, e.target},
         "source must be a non-empty real double matrix [numberOfFeatures x numberOfFrames]"},
        {{ws.text("ab"), e.cluster, e.target},
         "source must be a non-empty real double matrix [numberOfFeatures x numberOfFrames]"},
        {{e.source, ws.row({1.0}), e.target},
         "cluster must be a 1 x numberOfClusters cell array of structures"},
        {{e.source, ws.cell(2, 1, {clusterCell(ws, {0}, {1}, 1), clusterCell(ws, {0}, {1}, 1)}),
          e.target},
         "cluster must be a 1 x numberOfClusters cell array of structures"},
        {{e.source, e.cluster, ws.cell(1, 0, {})},
         "target must be a 1 x numberOfFramesInDatabase cell array of structures"},
        {{e.source, cl(ws.scalar(1)), e.target},
         "cluster{1} must hold a structure with fields center, frames and size"},
        {{e.source, cl(structure({{"center", ws.scalar(0)}, {"size", ws.scalar(1)}})), e.target},
         "cluster{1} has no field 'frames'"},
        {{e.source, cl(clusterCell(ws, {}, {1}, 1)), e.target},
         "cluster{1}.center must hold at least 1 real double values"},
        {{e.source, cl(clusterCell(ws, {0}, {1, 4}, 2)), e.target},
         "cluster{1}.frames(2) = 4 is not a frame number of target (1 .. 3)"},
        {{e.source, cl(clusterCell(ws, {0}, {0.5}, 1)), e.target},
         "cluster{1}.frames(1) = 0.5 is not a frame number of target (1 .. 3)"},
        {{e.source, cl(clusterCell(ws, {0}, {inf}, 1)), e.target},
         "cluster{1}.frames(1) = inf is not a frame number of target (1 .. 3)"},
        {{e.source, cl(clusterCell(ws, {0}, {1, 2}, 3)), e.target},
         "cluster{1}.size must be between 0 and the number of frames values (2)"},
        {{e.source, cl(clusterCell(ws, {0}, {1, 2}, -1)), e.target},
         "cluster{1}.size must be between 0 and the number of frames values (2)"},
        {{e.source, cl(clusterCell(ws, {0}, {1, 2}, 0)), e.target},
         "cluster{1} is empty (size 0) but is the nearest cluster of source frame 1"},
        {{e.source, e.cluster, tg(structure({{"name", ws.scalar(1)}, {"mfcc", ws.scalar(0)}}))},
         "target{1} has no field 'index'"},
        {{e.source, e.cluster, tg(frameCell(ws, {}, ws.scalar(1), 10))},
         "target{1}.mfcc must hold at least 1 real double values"},
        {{e.source, e.cluster, tg(frameCell(ws, {0.0}, ws.cell(1, 0, {}), 10))},
         "target{1}.name must be a file name string or a real number"},
        {{e.source, e.cluster, e.target, ws.empty(), ws.scalar(0.9)},
         "NBEST must be at least 1 (it is truncated toward zero)"},
        {{e.source, e.cluster, e.target, ws.empty(), ws.text("5")}, "NBEST must be a real number"},
        {{e.source, e.cluster, e.target, ws.empty(), ws.functionHandle()},
         "NBEST must be a real number"},
        {{e.source, cl(clusterCell(ws, {0}, {1}, 1)),
          tg(frameCell(ws, {0.0}, ws.functionHandle(), 10))},
         "target{1}.name must be a file name string or a real number"},
        {{e.source, e.cluster, e.target, ws.text("a")}, "weights must be a real double vector"},
    };
    // Both variants must reject the same input with the same words; the expected text carries no
    // function name.
    for (auto& c : cases)
        for (auto gateway : {framepick, framepick2}) {
            auto r = testhost::call(gateway, 1, c.args);
            EXPECT_TRUE(r.failed) << c.message;
            EXPECT_EQ(r.error, c.message);
        }
}

// Host arrays of a generated problem; names as file name strings on request.
std::vector<const mxArray*> hostArguments(Workspace& ws, const UnitProblem& p, bool textNames)
{
    std::vector<mxArray*> clusters, frames;
    for (size_t k = 0; k < p.centers.size(); ++k) {
        std::vector<double> numbers;
        // The generated problem counts database frames from 0 and the host from 1, so member 0 is
        // written as 1.
        for (int m : p.members[k])
            numbers.push_back(m + 1.0);
        clusters.push_back(clusterCell(ws, p.centers[k], numbers, p.sizes[k]));
    }
    for (size_t i = 0; i < p.mfcc.size(); ++i) {
        // Text names are derived from the numeric ones, so the two forms describe the same
        // recordings and must lead to the same result.
        mxArray* name = textNames ? ws.text(recordingFileName(p.names[i])) : ws.scalar(p.names[i]);
        frames.push_back(frameCell(ws, p.mfcc[i], name, p.indices[i]));
    }
    // Source, cluster and target stand in the order of the gateway's arguments; callers append the
    // optional ones and may replace element 2, the target.
    return {ws.matrix(size_t(p.numberOfFeatures), size_t(p.numberOfFrames), p.source),
            ws.cell(1, clusters.size(), clusters), ws.cell(1, frames.size(), frames)};
}

// The same database as one packed structure: mfcc [numberOfMFCC x frames],
// name as a row of numbers or a cell row of file name strings, index a row.
mxArray* packedTarget(Workspace& ws, const UnitProblem& p, bool textNames)
{
    // Host matrices are stored column by column, so joining the vectors end to end makes each
    // database frame one column: {1, 2} and {3, 4} become 1, 2, 3, 4 for a 2 x 2 matrix. Each
    // vector must therefore have numberOfMFCC values.
    std::vector<double> mfcc;
    for (const auto& v : p.mfcc)
        mfcc.insert(mfcc.end(), v.begin(), v.end());
    mxArray* names;
    if (textNames) {
        std::vector<mxArray*> texts;
        for (double n : p.names)
            texts.push_back(ws.text(recordingFileName(n)));
        names = ws.cell(1, texts.size(), texts);
    } else {
        names = ws.row(p.names);
    }
    return ws.structure({{"mfcc", ws.matrix(size_t(p.numberOfMFCC), p.mfcc.size(), mfcc)},
                         {"name", names},
                         {"index", ws.row(p.indices)}});
}

// Everything printed before the timing report (whose seconds vary).
std::string beforeTiming(const std::string& printed)
{
    // The search runs backwards from the words after the elapsed time to the line break before it,
    // so the varying number itself is cut off. Without a timing report, find returns npos and
    // rfind takes the last line break of the whole text.
    const size_t end = printed.rfind('\n', printed.find(" seconds for a length of "));
    // The line break is kept, so the result can serve directly as the head for expectReport. A
    // text with no line break before that point comes back whole.
    return end == std::string::npos ? printed : printed.substr(0, end + 1);
}

TEST(Gateway, SearchThroughHostArraysMatchesLiteralRules)
{
    // Both database forms, numeric and string names: the same result as the
    // straightforward search and the same printed text.
    std::mt19937_64 random(99);
    // The seed is fixed, so a problem number in a failure message leads back to the same problem
    // on the same library. Text names alternate with period 2 and N-best with period 3, so all
    // four combinations occur within six problems.
    for (int n = 0; n < 150; ++n) {
        UnitProblem p = tieHeavyProblem(random, true, false);
        const bool textNames = n % 2 == 0;
        for (int variant : {1, 2}) {
            Workspace ws;
            auto args = hostArguments(ws, p, textNames);
            const int nBest = n % 3 == 0 ? 2 : 0;
            args.push_back(ws.row(p.targetWeights));
            // No N-best is passed as an empty array, not as 0, because the gateway refuses an
            // NBEST below 1.
            args.push_back(nBest ? ws.scalar(nBest) : ws.empty());
            if (variant == 2)
                args.push_back(ws.column(p.joinWeights));
            // The reference search works on a copy, since framepick needs a shorter vector length
            // there while the host arrays are still built from the full problem p.
            UnitProblem view = p;
            // For framepick the join reads only as many components as the source has, even when
            // the database vectors are longer.
            if (variant == 1)
                view.numberOfMFCC = p.numberOfFeatures;
            // bind is called on the copy after its vector length has been set and before its
            // frames, clusters and database are handed to the search.
            view.bind();
            const auto expected =
                literalUnitSelection(view.frames, view.clusters.data(), int(view.clusters.size()),
                                     view.database.data(), view.settings(variant, nBest));
            // The reference returns integers and the host array holds doubles, so the sequence is
            // converted before the comparison, which is exact.
            const std::vector<double> wanted(expected.stateSequence.begin(),
                                             expected.stateSequence.end());
            auto gateway = variant == 1 ? framepick : framepick2;
            auto cells = testhost::call(gateway, 1, args);
            ASSERT_EQ(resultOf(cells), wanted) << "problem " << n << ", variant " << variant;
            // Only the database form changes; clusters, weights and NBEST are the same arrays as
            // in the first call.
            args[2] = packedTarget(ws, p, textNames);
            auto packed = testhost::call(gateway, 1, args);
            ASSERT_EQ(resultOf(packed), wanted)
                << "packed, problem " << n << ", variant " << variant;
            ASSERT_EQ(beforeTiming(packed.printed), beforeTiming(cells.printed));
            char length[32];
            // %g gives the short form that the report prints, such as 0.04 for 5 frames, and hides
            // the rounding noise of the product.
            std::snprintf(length, sizeof length, "%g", p.numberOfFrames * 0.008);
            // The text before the timing comes from the call with cells, so the packed call is
            // checked against the other form right up to its report.
            expectReport(packed.printed, beforeTiming(cells.printed), length, p.numberOfFrames - 1);
        }
    }
}

TEST(Gateway, PackedDatabaseOfTheWorkedExample)
{
    // Names as numbers, as a cell of numbers and as strings: one recording
    // holds frames 1 and 2, so framepick continues 1 -> 2.
    Example e;
    // mfcc is a row here because one feature and three frames make a 1 x 3 matrix. Features and
    // indices are those of the worked example, so just the form of the names varies.
    auto packed = [&](mxArray* names) {
        return e.ws.structure({{"mfcc", e.ws.row({0.0, 1.0, 5.0})},
                               {"name", names},
                               {"index", e.ws.row({10, 11, 3})}});
    };
    const std::vector<mxArray*> nameForms = {
        e.ws.row({1, 1, 2}),
        e.ws.cell(1, 3, {e.ws.scalar(1), e.ws.scalar(1), e.ws.scalar(2)}),
        e.ws.cell(1, 3, {e.ws.text("a.wav"), e.ws.text("a.wav"), e.ws.text("b.wav")}),
    };
    for (mxArray* names : nameForms) {
        mxArray* target = packed(names);
        auto one = testhost::call(framepick, 1, {e.source, e.cluster, target});
        EXPECT_EQ(resultOf(one), (std::vector<double> {1, 2}));
        expectReport(one.printed, SIZE_LINES_1, "0.016", 1);
        // framepick2 stays on frame 1, as it does with the database in cells.
        auto two = testhost::call(framepick2, 1, {e.source, e.cluster, target});
        EXPECT_EQ(resultOf(two), (std::vector<double> {1, 1}));
        expectReport(two.printed, SIZE_LINES_2, "0.016", 1);
    }
}

TEST(Gateway, MalformedPackedDatabaseNamesTheField)
{
    Example e;
    Workspace& ws = e.ws;
    auto packed = [&](std::vector<std::pair<std::string, mxArray*>> fields) {
        return ws.structure(fields);
    };
    // These three lambdas give valid fields for three frames. A case replaces or drops one of them
    // and keeps the rest, so the expected message can name only that field.
    auto mfcc = [&] { return ws.row({0.0, 1.0, 5.0}); };
    auto names = [&] { return ws.row({1, 1, 2}); };
    auto indices = [&] { return ws.row({10, 11, 3}); };
    // The texts abc and the complex 1 x 3 array have the right number of elements on purpose: they
    // must be refused for their type, not for their length.
    struct Case {
        mxArray* target;
        std::string message;
    } cases[] = {
        {packed({{"mfcc", mfcc()}, {"index", indices()}}), "target has no field 'name'"},
        {packed({{"mfcc", ws.empty()}, {"name", names()}, {"index", indices()}}),
         "target.mfcc must be a non-empty real double matrix [numberOfMFCC x "
         "numberOfFramesInDatabase]"},
        {packed({{"mfcc", ws.text("abc")}, {"name", names()}, {"index", indices()}}),
         "target.mfcc must be a non-empty real double matrix [numberOfMFCC x "
         "numberOfFramesInDatabase]"},
        {packed({{"mfcc", mfcc()}, {"name", ws.row({1, 1})}, {"index", indices()}}),
         "target.name must be a real double vector or a cell array of strings with one name per "
         "database frame (3)"},
        {packed({{"mfcc", mfcc()}, {"name", ws.text("abc")}, {"index", indices()}}),
         "target.name must be a real double vector or a cell array of strings with one name per "
         "database frame (3)"},
        {packed({{"mfcc", mfcc()},
                 {"name", ws.cell(1, 2, {ws.text("a"), ws.text("b")})},
                 {"index", indices()}}),
         "target.name must hold one name per database frame (3), not 2"},
        {packed({{"mfcc", mfcc()},
                 {"name", ws.cell(1, 3, {ws.text("a"), ws.cell(1, 0, {}), ws.text("b")})},
                 {"index", indices()}}),
         "target.name{2} must be a file name string or a real number"},
        {packed({{"mfcc", mfcc()}, {"name", names()}, {"index", ws.row({1, 2, 3, 4})}}),
         "target.index must be a real double vector with one value per database frame (3)"},
        {packed({{"mfcc", mfcc()}, {"name", names()}, {"index", ws.complexMatrix(1, 3)}}),
         "target.index must be a real double vector with one value per database frame (3)"},
    };
    for (auto& c : cases)
        for (auto gateway : {framepick, framepick2}) {
            auto r = testhost::call(gateway, 1, {e.source, e.cluster, c.target});
            EXPECT_TRUE(r.failed) << c.message;
            EXPECT_EQ(r.error, c.message);
            // Nothing may have been printed, so the database has to be checked before the size
            // lines go out.
            EXPECT_EQ(r.printed, "");
        }
    // Too few rows for the source's features.
    Workspace ws2;
    // The source has 2 features and the database matrix a single row, so a target cost would need
    // a component that is not stored. The fields are valid in themselves; only together with the
    // source are they wrong.
    auto r = testhost::call(
        framepick, 1,
        {ws2.matrix(2, 1, {0.0, 0.0}), ws2.cell(1, 1, {clusterCell(ws2, {0.0, 0.0}, {1}, 1)}),
         ws2.structure(
             {{"mfcc", ws2.row({0.0})}, {"name", ws2.scalar(1)}, {"index", ws2.scalar(1)}})});
    EXPECT_EQ(r.error, "target.mfcc must have at least 2 rows (one column per database frame)");
}

TEST(Gateway, OneOutputOnly)
{
    Example e;
    for (auto gateway : {framepick, framepick2}) {
        // Asks for two outputs with arguments that are otherwise valid, so the output count is the
        // only reason to fail. The refusal must come before any text is printed.
        auto r = testhost::call(gateway, 2, {e.source, e.cluster, e.target});
        EXPECT_TRUE(r.failed);
        EXPECT_EQ(r.error, "returns at most 1 output (stateSequence), 2 asked for");
        EXPECT_EQ(r.printed, "");
        EXPECT_FALSE(r.wroteBeyondSlots);
    }
}

} // namespace
