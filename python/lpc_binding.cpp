// lagsum and splitlev on numpy arrays, on the same routines as the Octave
// modules.
#include <climits>
#include <string>

#include "bindings.h"
#include "lagsum.h"
#include "real_array.h"
#include "splitlev.h"

namespace py = pybind11;

namespace {

// Returns the sums for lags 0 to max_lag. The counts arrive as long long and are checked at that
// width, because lagsum takes int.
py::array_t<double> lagsumArray(const py::handle& signal, long long maxLag, long long normType,
                                long long numSamples)
{
    const DoubleArray x = realArray(signal, "x");
    const long long available = x.size();
    // A negative count selects the whole signal: -1 with 100 elements gives 100.
    if (numSamples < 0)
        numSamples = available;
    if (numSamples > available)
        throw py::value_error("num_samples (" + std::to_string(numSamples) +
                              ") exceeds the number of elements of x (" +
                              std::to_string(available) + ")");
    if (numSamples > INT_MAX)
        throw py::value_error("x is too long");
    if (maxLag < 0)
        throw py::value_error("max_lag must not be negative, got " + std::to_string(maxLag));
    // This also bounds the cast below: a lag under num_samples is under INT_MAX, and a longer one
    // is held to the tail limit.
    if (maxLag >= numSamples && maxLag > LAGSUM_MAX_TAIL_LAG)
        throw py::value_error("max_lag (" + std::to_string(maxLag) +
                              ") must be below num_samples (" + std::to_string(numSamples) +
                              ") or at most " + std::to_string(LAGSUM_MAX_TAIL_LAG) +
                              ": lags past the signal hold no data");
    // Tested before the cast, since 4294967297 cut to 32 bits would become 1 and select a
    // normalization.
    if (normType < INT_MIN || normType > INT_MAX)
        normType = 0; // neither 1 nor 2: the raw sums
    // Lag 0 counts too, so max_lag 2 gives three values.
    py::array_t<double> r(maxLag + 1);
    lagsum(r.mutable_data(), int(numSamples), x.data(), int(maxLag), int(normType));
    return r;
}

// An order beyond the int range is clamped instead of cast, so 4294967298 is rejected and not
// taken for order 2.
py::tuple splitlevArrays(const py::handle& autocorrelation, long long order)
{
    const DoubleArray r = realArray(autocorrelation, "r");
    // Orders outside 0 .. MAX_PREDICTOR_ORDER are rejected by the recursion
    // with its own message before it reads r.
    const int p = order < INT_MIN ? INT_MIN : order > INT_MAX ? INT_MAX : int(order);
    if (p >= 0 && p <= MAX_PREDICTOR_ORDER) {
        const py::ssize_t needed = splitlevValuesNeeded(p);
        if (r.size() < needed)
            throw py::value_error("r holds " + std::to_string(r.size()) +
                                  " values, order p = " + std::to_string(p) + " needs at least " +
                                  std::to_string(needed) + " (max(p + 1, 3))");
    }
    // Sized for the largest order accepted; only entries 0 to p are copied out, and only after
    // success.
    double a[MAX_PREDICTOR_ORDER + 1], k[MAX_PREDICTOR_ORDER + 1];
    const SplitlevStatus status = splitlevRecursion(p, r.data(), k, a);
    if (status.error) {
        // The recursion index the Octave module prints first is part of the message here.
        std::string message = status.error;
        if (status.printsM)
            message += "(m = " + std::to_string(status.m) + ")";
        throw py::value_error(message);
    }
    // An order out of range has already raised through status.error, so p + 1 is at least 1 and
    // within both buffers.
    py::array_t<double> aOut(p + 1), kOut(p + 1);
    for (int i = 0; i <= p; ++i) {
        aOut.mutable_data()[i] = a[i];
        kOut.mutable_data()[i] = k[i];
    }
    return py::make_tuple(aOut, kOut);
}

} // namespace

void bindLinearPrediction(py::module_& m)
{
    m.def("lagsum", &lagsumArray, py::arg("x"), py::arg("max_lag"), py::arg("norm_type"),
          py::arg("num_samples"));
    m.def("splitlev", &splitlevArrays, py::arg("r"), py::arg("p"));
}
