/*
 * Turns the host's arrays for a unit selection call into plain records, runs the search and hands
 * back one column of 1-based database positions. Shapes are checked first, then clusters, database
 * frames, weights and the N-best count are read, since later steps use the sizes settled by
 * earlier ones. Feature vectors stay in the host's memory and are reached by pointer, while member
 * lists and weights are copied into local vectors that live until the search returns. The target
 * may be a cell array of structures or one packed structure, and both forms fill the same database
 * records.
 */
#include "unit_selection_gateway.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "argument_checks.h"
#include "recording_names.h"
#include "unit_records.h"
#include "unit_selection_run.h"

namespace {

const char* const USAGE[] = {
    "[stateSequence] = framepick(source,cluster,target,weights,NBEST);\n\n",
    "\t source is a 2D matrix containing the features (e.g. MFCC) of the source (y_prime)\n",
    "\t\t dimension : [numberOfFeatures x numberOfFrames]\n\n",
    "\t cluster is an array of cells containing information about the clustering of the target "
    "database :\n",
    "\t\t dimension : [1 x numberOfClusters]\n",
    "\t\t each cell represents one cluster and contains 3 fields :\n",
    "\t\t\t center : 1D matrix of double [numberOfMFCC x 1] containing the features of \n"
    "\t\t\t\t the center of the cluster\n",
    "\t\t\t frames : 1D matrix of int [numberOfFramesInTheCluster] \n",
    "\t\t\t\t containing the index of the database (qrv) frames which are in this cluster.\n",
    "\t\t\t size : int [1 x 1] containing the number of database frames which are in this "
    "cluster.\n\n",
    "\t target is an array of cells containing information about the features of the target "
    "database :\n",
    "\t\t dimension : [1 x numberOfFramesInDatabase]\n",
    "\t\t each cell represents one frame and contains 3 fields :\n",
    "\t\t\t mfcc : 1D matrix of double [numberOfMFCC x 1] containing the features (mfcc) \n"
    "\t\t\t\t of each frame of the database.\n",
    "\t\t\t name : a string containing the name of the file from which the frame comes from \n"
    "\t\t\t\t (e.g. : 'a0082.wav')\n",
    "\t\t\t index : an integer value [1 x 1] containing the index of that frame in that file \n"
    "\t\t\t\t (e.g. : 123, meaning the 123rd frame of 'a0082.wav')\n\n",
    "\t weights (optional) : a 1D matrix of double value containing the weights for the "
    "weighted euclidian distance\n\n",
    "\t NBEST (optional) : an integer value. It's the number of states to select for the "
    "n-best\n\n",
    "\t out : a 1D matrix [numberOfFrames x 1]\n",
    "\t\t It contains the index of the frames of the database selected by the Viterbi "
    "algorithm\n",
    "\t\t (e.g. : 1234 means the 1234th frame of the database \n"
    "\t\t\t --> the 1234th element of the target structure\n",
    "\t\t --> you can get the frame using target.name(1234) and target.index(1234)\n\n",
};

// A host double -> int conversion that truncates toward zero, for values
// already known to be finite and within int range.
int truncated(double v)
{
    return static_cast<int>(v);
}

// The structure in cell k of a 1 x n cell array, with its three fields.
const mxArray* structureCell(const mxArray* cells, size_t k, const char* argument,
                             const char* const fields[3])
{
    const mxArray* s = mxGetCell(cells, k);
    // An unset cell comes back as a null pointer, so that test has to come before the two that
    // look into the array. Cells are reported 1-based, as the user counts them.
    if (s == nullptr || !mxIsStruct(s) || mxGetNumberOfElements(s) < 1)
        failWith("%s{%zu} must hold a structure with fields %s, %s and %s", argument, k + 1,
                 fields[0], fields[1], fields[2]);
    // Checking all three fields here lets callers pass the results of mxGetField straight on
    // without testing them for null again.
    for (int f = 0; f < 3; ++f)
        if (mxGetField(s, 0, fields[f]) == nullptr)
            failWith("%s{%zu} has no field '%s'", argument, k + 1, fields[f]);
    return s;
}

// Guarantees at least one cell in a single row, so the caller can take mxGetN as the element count
// and know that it is 1 or more.
void checkCellRow(const mxArray* a, const char* argument, const char* count)
{
    if (!mxIsCell(a) || mxGetM(a) != 1 || mxGetN(a) < 1)
        failWith("%s must be a 1 x %s cell array of structures", argument, count);
}

// weights / joinWeights: their values when shaped [count x 1] or [1 x count],
// otherwise (absent, empty, another length) all 1.0, silently.
std::vector<double> resolveWeights(int nrhs, const mxArray* prhs[], int argument, int count,
                                   const char* name)
{
    // Starts as the fallback, so each early return below yields a full vector of count ones and
    // callers never have to deal with a missing weight.
    std::vector<double> weights(size_t(count), 1.0);
    if (nrhs <= argument)
        return weights;
    const mxArray* w = prhs[argument];
    const size_t m = mxGetM(w), n = mxGetN(w), c = size_t(count);
    // The shape decides before the type does. With count 13, a [13 x 1] or [1 x 13] argument is
    // used, a [12 x 1] or empty one of any type gives ones, and only an argument of the right
    // shape but the wrong type is an error.
    if (!((m == c && n == 1) || (m == 1 && n == c)))
        return weights;
    if (!isRealDouble(w))
        failWith("%s must be a real double vector", name);
    const double* values = mxGetPr(w);
    for (size_t i = 0; i < c; ++i)
        weights[i] = values[i];
    return weights;
}

// The name of one database frame: a file name string or a real number. The
// text is copied through `buffer`, reused from name to name: tens of
// thousands of names then cost no allocation by the host each.
bool readName(const mxArray* name, RecordingName& out, std::vector<char>& buffer)
{
    if (name != nullptr && mxIsChar(name)) {
        // One element more than the text for the terminating zero: 'a0082.wav' has 9 characters
        // and needs 10. The buffer is resized for every name, so a shorter name after a longer one
        // still gets the right length.
        buffer.resize(mxGetNumberOfElements(name) + 1);
        out.isText = true;
        // mxGetString returns 0 on success; on failure the name becomes the empty text instead of
        // whatever the buffer held from the name before.
        out.text = mxGetString(name, buffer.data(), buffer.size()) == 0 ? buffer.data() : "";
        return true;
    }
    if (!isRealNumber(name))
        return false;
    out.value = mxGetScalar(name);
    return true;
}

// The cell form: target{i} is a structure with name, mfcc and index.
void readCellDatabase(const mxArray* targetArray, int mfccNeeded,
                      std::vector<DatabaseFrame>& database, std::vector<RecordingName>& names)
{
    static const char* const targetFields[3] = {"name", "mfcc", "index"};
    std::vector<char> text;
    // The caller has already sized database and names to the number of cells, so entry i of both
    // belongs to target{i + 1}.
    for (size_t i = 0; i < database.size(); ++i) {
        const mxArray* s = structureCell(targetArray, i, "target", targetFields);
        const mxArray* mfcc = mxGetField(s, 0, "mfcc");
        const mxArray* index = mxGetField(s, 0, "index");
        if (!readName(mxGetField(s, 0, "name"), names[i], text))
            failWith("target{%zu}.name must be a file name string or a real number", i + 1);
        // A longer vector is accepted because the distances read only the leading values; a
        // shorter one would make them read past its end.
        if (!isRealDouble(mfcc) || mxGetNumberOfElements(mfcc) < size_t(mfccNeeded))
            failWith("target{%zu}.mfcc must hold at least %d real double values", i + 1,
                     mfccNeeded);
        if (!isRealNumber(index))
            failWith("target{%zu}.index must be a real number", i + 1);
        // Only the pointer is kept, so the host's array has to stay alive and unchanged until the
        // search is over.
        database[i].mfcc = mxGetPr(mfcc);
        database[i].index = mxGetScalar(index);
    }
}

// The packed form: one 1 x 1 structure whose mfcc holds frame i in column i,
// with name (numbers, or a cell array of strings) and index, one per frame.
void readPackedDatabase(const mxArray* targetArray, int mfccNeeded,
                        std::vector<DatabaseFrame>& database, std::vector<RecordingName>& names)
{
    const mxArray* mfcc = mxGetField(targetArray, 0, "mfcc");
    const mxArray* name = mxGetField(targetArray, 0, "name");
    const mxArray* index = mxGetField(targetArray, 0, "index");
    // The caller sized database from the column count of mfcc, so names and indices are measured
    // against the number of feature columns.
    const size_t count = database.size();
    const size_t rows = mxGetM(mfcc);
    // Only the row count is tested here, since the gateway has already checked that mfcc is real
    // double and not empty before calling.
    if (rows < size_t(mfccNeeded))
        failWith("target.mfcc must have at least %d rows (one column per database frame)",
                 mfccNeeded);
    // A cell array may mix texts and numbers, as each cell goes through readName; the other branch
    // takes a plain numeric vector and copies its values directly.
    if (mxIsCell(name)) {
        std::vector<char> text;
        if (mxGetNumberOfElements(name) != count)
            failWith("target.name must hold one name per database frame (%zu), not %zu", count,
                     mxGetNumberOfElements(name));
        for (size_t i = 0; i < count; ++i)
            if (!readName(mxGetCell(name, i), names[i], text))
                failWith("target.name{%zu} must be a file name string or a real number", i + 1);
    } else {
        if (!isRealDouble(name) || mxGetNumberOfElements(name) != count)
            failWith("target.name must be a real double vector or a cell array of strings with "
                     "one name per database frame (%zu)",
                     count);
        const double* values = mxGetPr(name);
        for (size_t i = 0; i < count; ++i)
            names[i].value = values[i];
    }
    if (!isRealDouble(index) || mxGetNumberOfElements(index) != count)
        failWith("target.index must be a real double vector with one value per database frame "
                 "(%zu)",
                 count);
    const double* features = mxGetPr(mfcc);
    const double* indices = mxGetPr(index);
    for (size_t i = 0; i < count; ++i) {
        // Columns lie one after another in memory, so the stride is the full row count and not
        // mfccNeeded. With 13 rows, frame 0 starts at value 0, frame 1 at 13 and frame 2 at 26,
        // even when fewer than 13 values are compared.
        database[i].mfcc = features + i * rows;
        database[i].index = indices[i];
    }
}

} // namespace

void unitSelectionGateway(UnitSelectionVariant variant, int nlhs, mxArray* plhs[], int nrhs,
                          const mxArray* prhs[])
{
    if (nrhs == 0) {
        // The text goes through "%s" so that it is printed as it stands and never read as a format
        // string.
        for (const char* line : USAGE)
            mexPrintf("%s", line);
        return;
    }
    if (nrhs < 3)
        return;
    // The host has room for max(nlhs, 1) outputs; only the first is made.
    requireOutputCount(nlhs, 1, "stateSequence");
    // Selects everything that differs between the variants: where the join feature count comes
    // from, whether separate join weights are read, and two rule switches in the search settings.
    const bool second = variant == UnitSelectionVariant::framepick2;

    // Shapes and types first: nothing is printed for a malformed argument.
    const mxArray *sourceArray = prhs[0], *clusterArray = prhs[1], *targetArray = prhs[2];
    // Rejecting an empty matrix means that there is at least one feature and one frame, which the
    // search relies on when it starts from frame 0.
    if (!isRealDouble(sourceArray) || mxGetNumberOfElements(sourceArray) == 0)
        failWith(
            "source must be a non-empty real double matrix [numberOfFeatures x numberOfFrames]");
    checkCellRow(clusterArray, "cluster", "numberOfClusters");
    // target: a cell array of structures, or the packed 1 x 1 structure.
    const bool packed = mxIsStruct(targetArray);
    if (packed) {
        if (mxGetNumberOfElements(targetArray) != 1)
            failWith("target given as a structure must be 1 x 1, with fields mfcc, name and "
                     "index holding one column or value per database frame");
        for (const char* field : {"mfcc", "name", "index"})
            if (mxGetField(targetArray, 0, field) == nullptr)
                failWith("target has no field '%s'", field);
        // The packed matrix is checked here because its dimensions are used below to size the
        // database, before readPackedDatabase runs.
        const mxArray* mfcc = mxGetField(targetArray, 0, "mfcc");
        if (!isRealDouble(mfcc) || mxGetNumberOfElements(mfcc) == 0)
            failWith("target.mfcc must be a non-empty real double matrix "
                     "[numberOfMFCC x numberOfFramesInDatabase]");
    } else {
        checkCellRow(targetArray, "target", "numberOfFramesInDatabase");
    }
    static const char* const clusterFields[3] = {"center", "frames", "size"};
    static const char* const targetFields[3] = {"name", "mfcc", "index"};

    const int numberOfFeatures = int(mxGetM(sourceArray));
    const int numberOfFrames = int(mxGetN(sourceArray));
    const int numberOfClusters = int(mxGetN(clusterArray));
    const mxArray* packedMfcc = packed ? mxGetField(targetArray, 0, "mfcc") : nullptr;
    // Packed frames are columns of mfcc, whereas in the other form each cell is one frame.
    const int numberOfFramesInDatabase = int(packed ? mxGetN(packedMfcc) : mxGetN(targetArray));
    int numberOfMFCC = numberOfFeatures;
    if (second) {
        if (packed) {
            numberOfMFCC = int(mxGetM(packedMfcc));
        } else {
            // The first frame settles the join feature count for the whole database. It is
            // validated here because its mfcc is needed before readCellDatabase checks the cells
            // in turn.
            const mxArray* first = structureCell(targetArray, 0, "target", targetFields);
            numberOfMFCC = int(mxGetM(mxGetField(first, 0, "mfcc")));
        }
    }
    // What the distances read of every database vector.
    const int mfccNeeded = second ? std::max(numberOfFeatures, numberOfMFCC) : numberOfFeatures;

    // Clusters: centres in place, member numbers converted to 0-based positions.
    std::vector<UnitCluster> clusters(static_cast<size_t>(numberOfClusters));
    // Running totals of the cluster sizes: sizes 3, 0 and 2 give starts 0, 3, 3 and 5, and the
    // last entry is the length of the shared member list.
    std::vector<size_t> memberStart(size_t(numberOfClusters) + 1, 0);
    std::vector<const mxArray*> framesArrays(static_cast<size_t>(numberOfClusters));
    // This first pass only validates and sums the sizes. The member numbers wait for a second
    // pass, when the total is known and the list can be allocated once.
    for (int k = 0; k < numberOfClusters; ++k) {
        const mxArray* s = structureCell(clusterArray, size_t(k), "cluster", clusterFields);
        const mxArray* center = mxGetField(s, 0, "center");
        const mxArray* frames = mxGetField(s, 0, "frames");
        const mxArray* size = mxGetField(s, 0, "size");
        if (!isRealDouble(center) || mxGetNumberOfElements(center) < size_t(numberOfFeatures))
            failWith("cluster{%d}.center must hold at least %d real double values", k + 1,
                     numberOfFeatures);
        if (!isRealDouble(frames))
            failWith("cluster{%d}.frames must be a real double vector", k + 1);
        const size_t available = mxGetNumberOfElements(frames);
        if (!isRealNumber(size) || mxGetNumberOfElements(size) != 1)
            failWith("cluster{%d}.size must be a real scalar", k + 1);
        const double sizeValue = mxGetScalar(size);
        // The bounds are those that truncation brings into range: with 5 frames values, -0.5
        // becomes 0 and 5.9 becomes 5, while 6 is refused. Writing the test as a negated
        // conjunction also refuses NaN, for which both comparisons are false.
        if (!(sizeValue > -1.0 && sizeValue < double(available) + 1.0))
            failWith("cluster{%d}.size must be between 0 and the number of frames values (%zu)",
                     k + 1, available);
        clusters[size_t(k)].center = mxGetPr(center);
        clusters[size_t(k)].size = truncated(sizeValue);
        memberStart[size_t(k) + 1] = memberStart[size_t(k)] + size_t(clusters[size_t(k)].size);
        framesArrays[size_t(k)] = frames;
    }
    // Allocated at its final size and never resized afterwards, because every cluster's frames
    // pointer refers into it.
    std::vector<int> members(memberStart.back());
    for (int k = 0; k < numberOfClusters; ++k) {
        const double* values = mxGetPr(framesArrays[size_t(k)]);
        int* positions = members.data() + memberStart[size_t(k)];
        for (int s = 0; s < clusters[size_t(k)].size; ++s) {
            const double v = values[s];
            // Must hold before the conversion, as the position is later used to index database.
            // With 10 frames, 10.9 passes and becomes position 9, while 0.9, 11 and NaN are
            // refused.
            if (!(v >= 1.0 && v < double(numberOfFramesInDatabase) + 1.0))
                failWith("cluster{%d}.frames(%d) = %g is not a frame number of target (1 .. %d)",
                         k + 1, s + 1, v, numberOfFramesInDatabase);
            positions[s] = truncated(v - 1.0);
        }
        clusters[size_t(k)].frames = positions;
    }

    // Database frames: feature vectors in place; names as numbers or texts.
    std::vector<DatabaseFrame> database(static_cast<size_t>(numberOfFramesInDatabase));
    std::vector<RecordingName> names(static_cast<size_t>(numberOfFramesInDatabase));
    if (packed)
        readPackedDatabase(targetArray, mfccNeeded, database, names);
    else
        readCellDatabase(targetArray, mfccNeeded, database, names);
    // Texts and numbers alike end up as one double per frame, so the search sees a single kind of
    // name. This needs all names to be read first.
    const std::vector<double> nameValues = recordingNameValues(names);
    for (int i = 0; i < numberOfFramesInDatabase; ++i)
        database[size_t(i)].name = nameValues[size_t(i)];

    // Weights, and the requested N-best count (an empty NBEST means none).
    const std::vector<double> targetWeights =
        resolveWeights(nrhs, prhs, 3, numberOfFeatures, "weights");
    const std::vector<double> joinWeights =
        second ? resolveWeights(nrhs, prhs, 5, numberOfMFCC, "joinWeights") : targetWeights;
    int requestedNBest = 0;
    if (nrhs >= 5 && mxGetNumberOfElements(prhs[4]) > 0) {
        const mxArray* n = prhs[4];
        if (!isRealNumber(n))
            failWith("NBEST must be a real number");
        const double v = mxGetScalar(n);
        // The negated form also refuses NaN, which a plain v < 1.0 would let through.
        if (!(v >= 1.0))
            failWith("NBEST must be at least 1 (it is truncated toward zero)");
        // Converting a double beyond the int range is undefined, so large values and infinity are
        // capped first; 3.9 becomes 3. The run later limits the count to what the chosen clusters
        // allow.
        requestedNBest = v >= double(INT_MAX) ? INT_MAX : truncated(v);
    }

    // Printed only after every argument has been accepted, so a refused call shows its error
    // without size lines before it.
    mexPrintf("%s", unitSelectionSizeLines(second, numberOfFeatures, numberOfMFCC, numberOfFrames,
                                           numberOfClusters, numberOfFramesInDatabase)
                        .c_str());

    plhs[0] = mxCreateDoubleMatrix(size_t(numberOfFrames), 1, mxREAL);

    const SourceFrames source {mxGetPr(sourceArray), numberOfFeatures, numberOfFrames};
    UnitSearchSettings settings;
    // The settings hold bare pointers into the two weight vectors, which therefore have to outlive
    // the call to runUnitSelection.
    settings.targetWeights = targetWeights.data();
    settings.joinWeights = joinWeights.data();
    settings.joinFeatureCount = second ? numberOfMFCC : numberOfFeatures;
    settings.repeatRule = !second;
    settings.stepTargetCost = !second;
    const UnitSelectionRun run = runUnitSelection(source, clusters.data(), numberOfClusters,
                                                  database.data(), requestedNBest, settings);
    // Which cluster is nearest is known only after preselection, so an empty cluster is legal as
    // long as no source frame selects it. The run reports 0-based positions, hence the + 1.
    if (run.emptyCluster >= 0)
        failWith("cluster{%d} is empty (size 0) but is the nearest cluster of source frame %d",
                 run.emptyCluster + 1, run.emptyFrame + 1);

    double* out = mxGetPr(plhs[0]);
    // The search has already added 1 to each position, so the values are copied as they are;
    // adding 1 again would point to the following frame.
    for (int t = 0; t < numberOfFrames; ++t)
        out[t] = double(run.result.stateSequence[size_t(t)]);
    mexPrintf("%s", unitSelectionRunLines(run, numberOfFrames).c_str());
}
