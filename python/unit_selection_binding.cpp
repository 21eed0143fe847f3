// framepick and framepick2 on numpy arrays: the packed database (one mfcc
// row per frame, names, indices), clusters as member lists and a centre
// matrix. The arrays are checked and turned into the search core's records
// exactly as the Octave gateway turns its packed form into them, names
// through the same recordingNameValues, so both give the same frames. The
// preselection and the search run without the GIL.
#include <climits>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include "bindings.h"
#include "real_array.h"
#include "recording_names.h"
#include "unit_records.h"
#include "unit_selection_run.h"

namespace py = pybind11;

namespace {

// Takes long long so that int and py::ssize_t counts both convert to it without loss in the
// messages below.
std::string str(long long v)
{
    return std::to_string(v);
}

// A weight vector: None gives all 1.0; otherwise exactly `count` values.
std::vector<double> weightVector(const py::handle& value, py::ssize_t count, const char* what,
                                 const char* countName)
{
    // None keeps these ones, so the caller gets a full-length vector either way and can hand on
    // its bare pointer.
    std::vector<double> weights(size_t(count), 1.0);
    if (value.is_none())
        return weights;
    const DoubleArray w = realArray(value, what);
    // ndim() is tested first because shape(0) on a 0-d array would itself throw, with a message
    // that does not name the argument. A single number is therefore refused, not spread over all
    // features.
    if (w.ndim() != 1 || w.shape(0) != count)
        throw py::value_error(std::string(what) + " must be a 1-D array of " + str(count) +
                              " values (" + countName + "), got shape " +
                              std::string(py::str(w.attr("shape"))));
    for (py::ssize_t i = 0; i < count; ++i)
        weights[size_t(i)] = w.data()[i];
    return weights;
}

// The members of cluster k as 0-based database positions.
std::vector<int> memberPositions(const py::handle& value, size_t k, int firstNumber,
                                 py::ssize_t databaseSize)
{
    const std::string what = "members[" + std::to_string(k) + "]";
    const py::array any = py::array::ensure(value);
    // A 0-d value passes and counts as one member, since its size() is 1.
    if (!any || any.ndim() > 1)
        throw py::type_error(what + " must be a 1-D array of frame numbers");
    const char kind = any.dtype().kind();
    // Booleans are refused here although isRealKind takes them: a mask such as [True, False] would
    // otherwise be read as frames 1 and 0. Floats must pass because numpy turns an empty list into
    // a float64 array, and an empty cluster is allowed at this point.
    if (kind != 'i' && kind != 'u' && kind != 'f')
        throw py::type_error(what + " must hold integer frame numbers, not dtype " +
                             std::string(py::str(any.dtype())));
    const DoubleArray numbers = DoubleArray::ensure(any);
    std::vector<int> positions(size_t(numbers.size()));
    const double* v = numbers.data();
    for (size_t s = 0; s < positions.size(); ++s) {
        // With firstNumber 1 and 100 database frames, 1 becomes position 0, 100 becomes 99, and
        // 101 becomes 100, which the next test refuses.
        const double position = v[s] - firstNumber;
        // The range test is written as a negation so that NaN, for which every comparison is
        // false, is refused too. The floor test then catches fractions such as 2.5.
        if (!(position >= 0 && position < double(databaseSize)) || position != std::floor(position))
            throw py::value_error(what + "[" + std::to_string(s) +
                                  "] = " + std::string(py::str(py::float_(v[s]))) +
                                  " is not a frame number of the database (" + str(firstNumber) +
                                  " .. " + str(databaseSize - 1 + firstNumber) + ")");
        // The cast cannot overflow: the position is below databaseSize, which unitSelection has
        // limited to INT_MAX before calling.
        positions[s] = int(position);
    }
    return positions;
}

// One name: a str (or bytes) is a recording's file name, anything else must
// be a real number.
RecordingName recordingName(const py::handle& item, size_t i)
{
    RecordingName name;
    if (py::isinstance<py::str>(item)) {
        // The cast gives the text as UTF-8; the bytes branch below takes its bytes unchanged.
        name.isText = true;
        name.text = item.cast<std::string>();
    } else if (py::isinstance<py::bytes>(item)) {
        name.isText = true;
        name.text = std::string(item.cast<py::bytes>());
    } else if (py::isinstance<py::float_>(item) || py::isinstance<py::int_>(item) ||
               py::hasattr(item, "__float__")) {
        // numpy's complex128 derives from Python's complex and has __float__, so it gets into this
        // branch. Without the check its imaginary part could be dropped in the conversion.
        if (PyComplex_Check(item.ptr()))
            throw py::type_error("names[" + std::to_string(i) + "] is complex, not a real number");
        // Runs Python's own float() conversion, which also serves numpy scalars; an error raised
        // by __float__ reaches the caller as it is.
        name.value = py::float_(py::reinterpret_borrow<py::object>(item)).cast<double>();
    } else {
        throw py::type_error("names[" + std::to_string(i) +
                             "] must be a file name string or a real number, not " +
                             std::string(py::str(item.get_type().attr("__name__"))));
    }
    return name;
}

std::vector<RecordingName> recordingNames(const py::handle& value, py::ssize_t count)
{
    // static_cast is needed: names(size_t(count)) would be parsed as the declaration of a
    // function.
    std::vector<RecordingName> names(static_cast<size_t>(count));
    // A numeric array: the numbers themselves, without a Python object each.
    if (py::isinstance<py::array>(value)) {
        const py::array any = py::reinterpret_borrow<py::array>(value);
        // Arrays of strings or objects fail this test and go on to the sequence path below, where
        // each element is converted by recordingName.
        if (isRealKind(any.dtype())) {
            const DoubleArray numbers = DoubleArray::ensure(any);
            if (numbers.ndim() != 1 || numbers.shape(0) != count)
                throw py::value_error("names must hold one name per database frame (" + str(count) +
                                      "), got " + str(numbers.size()));
            for (py::ssize_t i = 0; i < count; ++i)
                names[size_t(i)].value = numbers.data()[i];
            return names;
        }
    }
    // A str is itself a sequence, so without this test "abc" would pass as three one-letter names
    // for a database of three frames.
    if (py::isinstance<py::str>(value) || !py::isinstance<py::sequence>(value))
        throw py::type_error("names must be a sequence of file name strings or numbers, one per "
                             "database frame");
    const py::sequence items = py::reinterpret_borrow<py::sequence>(value);
    if (py::ssize_t(items.size()) != count)
        throw py::value_error("names must hold one name per database frame (" + str(count) +
                              "), got " + str(py::ssize_t(items.size())));
    for (size_t i = 0; i < names.size(); ++i)
        names[i] = recordingName(items[i], i);
    return names;
}

// The whole call: (1-based states, search seconds, transition count,
// N-best states per frame or 0, the lines the Octave module prints).
py::tuple unitSelection(int variant, const py::handle& sourceValue, const py::handle& centerValue,
                        const py::list& members, const py::handle& mfccValue,
                        const py::handle& nameValue, const py::handle& indexValue,
                        const py::handle& weightValue, const py::handle& joinWeightValue,
                        long long requestedNBest, int firstNumber)
{
    // Any variant other than 2 runs as the first one.
    const bool second = variant == 2;
    const DoubleArray source = realArray(sourceValue, "source");
    if (source.ndim() != 2 || source.shape(0) < 1 || source.shape(1) < 1)
        throw py::value_error("source must be a non-empty 2-D array (frames x features)");
    const DoubleArray centers = realArray(centerValue, "centers");
    const DoubleArray mfcc = realArray(mfccValue, "mfcc");
    const DoubleArray indices = realArray(indexValue, "indices");
    const py::ssize_t frames = source.shape(0), features = source.shape(1);
    // The search takes its sizes as int, so each count is limited before it is narrowed further
    // down.
    if (frames > INT_MAX || features > INT_MAX)
        throw py::value_error("source is too large");
    if (centers.ndim() != 2 || centers.shape(0) < 1 || centers.shape(1) < features)
        throw py::value_error("centers must be a 2-D array with one row per cluster and at "
                              "least " +
                              str(features) + " columns (the source's features)");
    const py::ssize_t clusterCount = centers.shape(0);
    if (py::ssize_t(members.size()) != clusterCount)
        throw py::value_error("members must hold one member array per cluster (" +
                              str(clusterCount) + ", the rows of centers), got " +
                              str(py::ssize_t(members.size())));
    if (mfcc.ndim() != 2 || mfcc.shape(0) < 1 || mfcc.shape(1) < features)
        throw py::value_error("mfcc must be a 2-D array with one row per database frame and at "
                              "least " +
                              str(features) + " columns (the source's features)");
    const py::ssize_t databaseSize = mfcc.shape(0), mfccColumns = mfcc.shape(1);
    // Must come before memberPositions, which narrows positions to int on the strength of this
    // limit.
    if (databaseSize > INT_MAX || clusterCount > INT_MAX || mfccColumns > INT_MAX)
        throw py::value_error("the database is too large");
    if (indices.ndim() != 1 || indices.shape(0) != databaseSize)
        throw py::value_error("indices must be a 1-D array with one value per database frame (" +
                              str(databaseSize) + ")");

    // Owns the frame numbers that the clusters only point at, so it has to live until the search
    // has returned.
    std::vector<std::vector<int>> positions(static_cast<size_t>(clusterCount));
    std::vector<UnitCluster> clusters(static_cast<size_t>(clusterCount));
    for (size_t k = 0; k < clusters.size(); ++k) {
        // An empty member array is accepted here. It becomes an error only after the run, when a
        // source frame turns out to need that cluster.
        positions[k] = memberPositions(members[k], k, firstNumber, databaseSize);
        // Steps by the full row width, not by the feature count: with 15 columns and 13 features,
        // the centre of cluster 2 starts at element 30.
        clusters[k].center = centers.data() + py::ssize_t(k) * centers.shape(1);
        clusters[k].frames = positions[k].data();
        clusters[k].size = int(positions[k].size());
    }
    const std::vector<double> nameValues =
        recordingNameValues(recordingNames(nameValue, databaseSize));
    std::vector<DatabaseFrame> database(static_cast<size_t>(databaseSize));
    for (size_t i = 0; i < database.size(); ++i) {
        // Points into the array without copying the row, so mfcc must stay alive as long as
        // database is used.
        database[i].mfcc = mfcc.data() + py::ssize_t(i) * mfccColumns;
        database[i].name = nameValues[i];
        database[i].index = indices.data()[i];
    }

    // With 13 source features and 26 mfcc columns, joins use 13 columns in the first variant and
    // all 26 in the second. The join weights below must have this same length, because settings
    // carries only a pointer to them.
    const int joinCount = int(second ? mfccColumns : features);
    const std::vector<double> targetWeights =
        weightVector(weightValue, features, "weights", "the source's features");
    // The first variant reuses the target weights and ignores join_weights without checking it.
    const std::vector<double> joinWeights =
        second ? weightVector(joinWeightValue, mfccColumns, "join_weights", "the mfcc columns")
               : targetWeights;
    // 0 is let through and handed on to the run as it is.
    if (requestedNBest < 0)
        throw py::value_error("nbest must be at least 1, or None for the plain search");

    const SourceFrames sourceFrames {source.data(), int(features), int(frames)};
    UnitSearchSettings settings;
    settings.targetWeights = targetWeights.data();
    settings.joinWeights = joinWeights.data();
    settings.joinFeatureCount = joinCount;
    // The variant reaches the search only through these settings: the two switches, the join
    // weights and the join feature count.
    settings.repeatRule = !second;
    settings.stepTargetCost = !second;

    // Declared outside the block so that the result outlives the released GIL.
    UnitSelectionRun run;
    {
        // The arrays stay referenced by this frame; other threads run meanwhile.
        py::gil_scoped_release released;
        // Nothing in this call may touch a Python object, hence the plain pointers and counts
        // prepared above. nbest is compared as long long before narrowing, so 3000000000 becomes
        // 2147483647 instead of wrapping.
        run = runUnitSelection(sourceFrames, clusters.data(), int(clusterCount), database.data(),
                               requestedNBest > INT_MAX ? INT_MAX : int(requestedNBest), settings);
    }
    // A negative emptyCluster means no such case. The cluster is printed unshifted, like the k in
    // members[k], while the frame follows the caller's numbering: emptyFrame 4 with firstNumber 1
    // is reported as 5.
    if (run.emptyCluster >= 0)
        throw py::value_error("cluster " + std::to_string(run.emptyCluster) +
                              " has no members but is the nearest cluster of source frame " +
                              std::to_string(run.emptyFrame + firstNumber));

    py::array_t<int64_t> states(frames);
    auto out = states.mutable_unchecked<1>();
    // The states are copied unshifted; firstNumber applies to member numbers and messages, not to
    // the result.
    for (py::ssize_t t = 0; t < frames; ++t)
        out(t) = run.result.stateSequence[size_t(t)];
    const std::string report = unitSelectionSizeLines(second, int(features), joinCount, int(frames),
                                                      int(clusterCount), int(databaseSize)) +
                               unitSelectionRunLines(run, int(frames));
    return py::make_tuple(states, run.searchSeconds, run.result.transitionCount, run.nBest, report);
}

} // namespace

void bindUnitSelection(py::module_& m)
{
    // No argument has a default, so a caller passes all eleven, with None for weights left out.
    // The names must stay in the order of unitSelection's parameters. members has to be a real
    // list: pybind11 rejects a tuple before unitSelection is entered.
    m.def("unit_selection", &unitSelection, py::arg("variant"), py::arg("source"),
          py::arg("centers"), py::arg("members"), py::arg("mfcc"), py::arg("names"),
          py::arg("indices"), py::arg("weights"), py::arg("join_weights"), py::arg("nbest"),
          py::arg("first_number"));
}
