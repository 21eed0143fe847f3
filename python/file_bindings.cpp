// Readers and writers of the landmark, calibration, FAP and gesture files and
// the sentence tree's names, on the formats library. A failed read or write
// raises with the library's own message (file, line, problem): FormatError
// for a malformed file, OSError for one that cannot be opened or written.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include "bindings.h"
#include "real_array.h"
#include "formats/calibration_file.h"
#include "formats/fap_stream.h"
#include "formats/gesture_file.h"
#include "formats/landmark_file.h"
#include "formats/point_file.h"
#include "formats/sentence_layout.h"
#include "formats/sentence_listing.h"

namespace py = pybind11;

namespace {

// Set by bindFileFormats before the functions are registered, so it is valid whenever
// raiseOnFailure runs. The reference is kept and not released.
PyObject* formatError = nullptr;

// Turns a library result into a Python exception and returns quietly on success. The readers and
// writers below pass their file results through here, so code after the call can rely on the file
// operation having worked.
void raiseOnFailure(const FileResult& result)
{
    if (result.ok())
        return;
    if (result.status == FileStatus::Malformed) {
        // The Python error has to be set before the throw, because error_already_set picks up the
        // pending error when it is constructed.
        PyErr_SetString(formatError, result.message.c_str());
        throw py::error_already_set();
    }
    // Whatever is neither ok nor Malformed ends up here as an OSError.
    PyErr_SetString(PyExc_OSError, result.message.c_str());
    throw py::error_already_set();
}

// An n x 2 array of finite coordinates within the readers' limit, so that
// what is written reads back.
DoubleArray pointArray(const py::handle& value, int count, const char* what)
{
    const DoubleArray points = realArray(value, what);
    // The dimension count is tested first: asking a 1-D array for shape(1) would raise an index
    // error in place of this message.
    if (points.ndim() != 2 || points.shape(0) != count || points.shape(1) != 2)
        throw py::value_error(std::string(what) + " must have shape (" + std::to_string(count) +
                              ", 2): one row (x, y) per point");
    // The coordinates are walked as one flat run of x, y pairs, so index 5 is reported as point 2
    // (5 / 2). The isfinite test is needed beside the limit, since a comparison with NaN is false
    // and would let it through.
    const double* data = points.data();
    for (py::ssize_t i = 0; i < 2 * count; ++i)
        if (!std::isfinite(data[i]) || std::fabs(data[i]) > kCoordinateLimit)
            throw py::value_error(std::string(what) + " value " + std::to_string(data[i]) +
                                  " (point " + std::to_string(i / 2) +
                                  ") is not a finite fraction of the picture size between -" +
                                  std::to_string(int(kCoordinateLimit)) + " and " +
                                  std::to_string(int(kCoordinateLimit)));
    return points;
}

py::array_t<double> readLandmarks(const std::string& path)
{
    LandmarkSet set;
    // The file is read into the plain record first; a failure raises here, before any array is
    // made.
    raiseOnFailure(readLandmarkFile(path, set));
    py::array_t<double> points({kLandmarkCount, 2});
    // The unchecked view skips bounds tests on each element, so the loop limits must match the
    // shape given above.
    auto out = points.mutable_unchecked<2>();
    for (int i = 0; i < kLandmarkCount; ++i) {
        out(i, 0) = set.point[i].x;
        out(i, 1) = set.point[i].y;
    }
    return points;
}

void writeLandmarks(const std::string& path, const py::handle& value)
{
    // Shape and values are checked before the file is written, so a bad array raises without
    // touching an existing file.
    const DoubleArray points = pointArray(value, kLandmarkCount, "landmarks");
    LandmarkSet set;
    for (int i = 0; i < kLandmarkCount; ++i) {
        set.point[i].x = points.at(i, 0);
        set.point[i].y = points.at(i, 1);
    }
    raiseOnFailure(writeLandmarkFile(path, set));
}

py::array_t<double> readCalibration(const std::string& path)
{
    CalibrationPoints calibration;
    raiseOnFailure(readCalibrationFile(path, calibration));
    py::array_t<double> points({kCalibrationPoints, 2});
    auto out = points.mutable_unchecked<2>();
    // Each point is one row: element 0 of the pair goes to column 0 and element 1 to column 1, the
    // layout writeCalibration expects back.
    for (int i = 0; i < kCalibrationPoints; ++i) {
        out(i, 0) = calibration.point[i][0];
        out(i, 1) = calibration.point[i][1];
    }
    return points;
}

void writeCalibration(const std::string& path, const py::handle& value)
{
    const DoubleArray points = pointArray(value, kCalibrationPoints, "calibration");
    CalibrationPoints calibration;
    for (int i = 0; i < kCalibrationPoints; ++i) {
        calibration.point[i][0] = points.at(i, 0);
        calibration.point[i][1] = points.at(i, 1);
    }
    raiseOnFailure(writeCalibrationFile(path, calibration));
}

// (version, frame rate, frame count, frame numbers, masks, values).
py::tuple readFap(const std::string& path)
{
    FapStream stream;
    raiseOnFailure(readFapFile(path, stream));
    // The arrays are sized by the records held in the stream, while the header's own count is
    // returned separately in the tuple.
    const py::ssize_t n = py::ssize_t(stream.frames.size());
    py::array_t<int32_t> numbers(n);
    py::array_t<bool> masks({n, py::ssize_t(kFapCount)});
    py::array_t<int32_t> values({n, py::ssize_t(kFapCount)});
    auto number = numbers.mutable_unchecked<1>();
    auto mask = masks.mutable_unchecked<2>();
    auto value = values.mutable_unchecked<2>();
    for (py::ssize_t f = 0; f < n; ++f) {
        const FapFrame& frame = stream.frames[size_t(f)];
        number(f) = frame.number;
        for (int i = 0; i < kFapCount; ++i) {
            // Any non-zero mask entry becomes True, so Python sees a real boolean array.
            mask(f, i) = frame.mask[i] != 0;
            value(f, i) = frame.value[i];
        }
    }
    return py::make_tuple(stream.version, stream.frameRate, stream.frameCount, numbers, masks,
                          values);
}

// Narrows to int with a range check. The argument is a long long so that the test sees the full
// number: 2147483647 passes and 2147483648 raises instead of wrapping. The name in `what` goes
// into the message.
int fitsInt(long long v, const char* what)
{
    if (v < INT32_MIN || v > INT32_MAX)
        throw py::value_error(std::string(what) + " value " + std::to_string(v) +
                              " does not fit a 32-bit integer");
    return int(v);
}

void writeFap(const std::string& path, double frameRate, long long frameCount,
              const py::handle& frameNumbers, const py::handle& maskValues,
              const py::handle& fapValues)
{
    using IntArray = py::array_t<long long, py::array::c_style>;
    using BoolArray = py::array_t<bool, py::array::c_style>;
    if (!std::isfinite(frameRate))
        throw py::value_error("frame_rate must be a finite number");
    FapStream stream;
    stream.frameRate = frameRate;
    stream.frameCount = fitsInt(frameCount, "frame_count");
    // Nothing read_fap would refuse is written: the header as written goes
    // through the reader's own check (a rate of at least 1 frame per second
    // as printed, a count of 0 or more).
    FapStream header;
    // Formatting and parsing again tests the rate as it will stand in the file, after any rounding
    // in print. The parsed copy serves only this check, and an empty string means that the header
    // was accepted.
    const std::string headerProblem =
        parseFapHeader(formatFapHeader(stream.frameRate, stream.frameCount), header);
    if (!headerProblem.empty())
        throw py::value_error("the FAP header would not read back: " + headerProblem);
    // Only integer and boolean arrays: a fractional value would be cut silently.
    const py::array numbers = py::array::ensure(frameNumbers),
                    masks = py::array::ensure(maskValues), values = py::array::ensure(fapValues);
    // A failed conversion leaves an empty array, which must be ruled out before dtype() is asked.
    // Booleans pass only where the second argument is true, so frame numbers or values given as
    // booleans raise.
    auto integral = [](const py::array& a, bool boolean) {
        if (!a)
            return false;
        const char kind = a.dtype().kind();
        return kind == 'i' || kind == 'u' || (boolean && kind == 'b');
    };
    if (!integral(numbers, false) || numbers.ndim() != 1)
        throw py::type_error("frames must be a 1-D integer array (one frame number per record)");
    // The number of frame numbers sets the record count that masks, values and frame_count are
    // held to.
    const py::ssize_t n = numbers.shape(0);
    if (!integral(masks, true) || masks.ndim() != 2 || masks.shape(0) != n ||
        masks.shape(1) != kFapCount)
        throw py::type_error("masks must be a boolean array of shape (" + std::to_string(n) +
                             ", 68)");
    if (!integral(values, false) || values.ndim() != 2 || values.shape(0) != n ||
        values.shape(1) != kFapCount)
        throw py::type_error("values must be an integer array of shape (" + std::to_string(n) +
                             ", 68)");
    // The reader also holds the records to the header's count and to frame
    // numbers 0, 1, 2, ... in order.
    if (stream.frameCount != n)
        throw py::value_error("frame_count (" + std::to_string(stream.frameCount) +
                              ") must equal the number of records (" + std::to_string(n) + ")");
    const IntArray number = IntArray::ensure(numbers), value = IntArray::ensure(values);
    const BoolArray mask = BoolArray::ensure(masks);
    stream.frames.resize(size_t(n));
    for (py::ssize_t f = 0; f < n; ++f) {
        FapFrame& frame = stream.frames[size_t(f)];
        // Compared with the loop index while still 64 bits wide. As n equals frame_count, which
        // passed fitsInt, the cast of f below cannot lose anything.
        if (number.at(f) != f)
            throw py::value_error("frames must run 0, 1, 2, ... in order: record " +
                                  std::to_string(f) + " holds frame number " +
                                  std::to_string(number.at(f)));
        frame.number = int(f);
        for (int i = 0; i < kFapCount; ++i) {
            frame.mask[i] = mask.at(f, i) ? 1 : 0;
            // A value whose mask is off is stored as 0 and not range-checked: 3000000000 is
            // dropped there without an error, but raises where the mask is on.
            frame.value[i] = frame.mask[i] ? fitsInt(value.at(f, i), "values") : 0;
        }
    }
    // Reached only when the header and all records have passed, so a rejected argument leaves the
    // file as it was.
    raiseOnFailure(writeFapFile(path, stream));
}

// (a: records x 8 doubles, frame positions).
py::tuple readGestures(const std::string& path)
{
    std::vector<GestureRecord> records;
    raiseOnFailure(readGestureFile(path, records));
    // Both arrays take their length from the records read, so row r of the parameters belongs to
    // position r.
    const py::ssize_t n = py::ssize_t(records.size());
    py::array_t<double> a({n, py::ssize_t(kGestureParameters)});
    py::array_t<int32_t> positions(n);
    auto av = a.mutable_unchecked<2>();
    auto pv = positions.mutable_unchecked<1>();
    for (py::ssize_t r = 0; r < n; ++r) {
        for (int i = 0; i < kGestureParameters; ++i)
            av(r, i) = records[size_t(r)].a[i];
        pv(r) = records[size_t(r)].framePosition;
    }
    return py::make_tuple(a, positions);
}

void writeGestures(const std::string& path, const py::handle& parameters,
                   const py::handle& framePositions)
{
    const DoubleArray a = DoubleArray::ensure(parameters);
    if (!a || a.ndim() != 2 || a.shape(1) != kGestureParameters)
        throw py::value_error("the motion parameters must form an array of shape (records, 8)");
    // Kept in the caller's own type until its kind is known, so that a position such as 2.5 raises
    // instead of being cut to 2.
    const py::array positions = py::array::ensure(framePositions);
    if (!positions || positions.ndim() != 1 || positions.shape(0) != a.shape(0) ||
        !(positions.dtype().kind() == 'i' || positions.dtype().kind() == 'u'))
        throw py::type_error("frame_position must be integers, one per record");
    const auto position = py::array_t<long long, py::array::c_style>::ensure(positions);
    std::vector<GestureRecord> records(size_t(a.shape(0)));
    for (size_t r = 0; r < records.size(); ++r) {
        for (int i = 0; i < kGestureParameters; ++i) {
            const double v = a.at(py::ssize_t(r), i);
            // The check runs per value so that the message can name the parameter and the record,
            // for example a3 of record 12.
            if (!std::isfinite(v))
                throw py::value_error("motion parameter a" + std::to_string(i) + " of record " +
                                      std::to_string(r) + " is not finite");
            records[r].a[i] = v;
        }
        records[r].framePosition = fitsInt(position.at(py::ssize_t(r)), "frame_position");
    }
    raiseOnFailure(writeGestureFile(path, records));
}

// Wraps the root folder for the path and listing functions. It is built anew on each call, so
// nothing is remembered between calls and different roots can be mixed freely.
SentenceLayout layoutAt(const std::string& root)
{
    return SentenceLayout {root};
}

} // namespace

void bindFileFormats(py::module_& m)
{
    // Derived from ValueError, so Python code that catches ValueError also catches malformed
    // files. The name must contain the module path and a dot, or PyErr_NewException fails.
    formatError =
        PyErr_NewException("facereel_tools._native.FormatError", PyExc_ValueError, nullptr);
    // The handle does not own the object; the module attribute takes a reference of its own, which
    // leaves the one in formatError intact.
    m.attr("FormatError") = py::handle(formatError);

    // The py::arg names are part of the Python interface: callers may pass them as keywords, so
    // renaming one breaks them.
    m.def("read_landmarks", &readLandmarks, py::arg("path"));
    m.def("write_landmarks", &writeLandmarks, py::arg("path"), py::arg("points"));
    m.def("read_calibration", &readCalibration, py::arg("path"));
    m.def("write_calibration", &writeCalibration, py::arg("path"), py::arg("points"));
    m.def("read_fap", &readFap, py::arg("path"));
    m.def("write_fap", &writeFap, py::arg("path"), py::arg("frame_rate"), py::arg("frame_count"),
          py::arg("frames"), py::arg("masks"), py::arg("values"));
    m.def("read_gestures", &readGestures, py::arg("path"));
    m.def("write_gestures", &writeGestures, py::arg("path"), py::arg("a"),
          py::arg("frame_position"));

    m.def("sentence_name", &sentenceName, py::arg("sentence"));
    // The lambdas take the root as a plain string, so Python needs no layout type. Having no
    // py::arg names, their arguments are positional only.
    m.def("video_path",
          [](const std::string& root, int s) { return videoPath(layoutAt(root), s); });
    m.def("landmark_path", [](const std::string& root, int s, int frame) {
        return landmarkPath(layoutAt(root), s, frame);
    });
    m.def("calibration_path",
          [](const std::string& root) { return calibrationPath(layoutAt(root)); });
    m.def("fap_path", [](const std::string& root, int s) { return fapPath(layoutAt(root), s); });
    m.def("gesture_path", [](const std::string& root) { return gesturePath(layoutAt(root)); });
    m.def("list_sentences", [](const std::string& root) { return listSentences(layoutAt(root)); });
    m.def("list_landmark_frames",
          [](const std::string& root, int s) { return listLandmarkFrames(layoutAt(root), s); });
}
