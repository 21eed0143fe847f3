// In-process host for unit tests of the extension modules: implements the
// host operations of mex.h over plain C++ data, captures console output and
// turns the error exit into a failed call with its message.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "mex.h"

namespace testhost {

using Gateway = void (*)(int, mxArray*[], int, const mxArray*[]);

// Owns every array made for a test; arrays live as long as the workspace.
class Workspace {
public:
    Workspace();
    ~Workspace();
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;

    // Real double matrix from column-major values (rows * columns of them).
    mxArray* matrix(size_t rows, size_t columns, const std::vector<double>& values);
    mxArray* scalar(double value);
    mxArray* row(const std::vector<double>& values);
    mxArray* column(const std::vector<double>& values);
    mxArray* empty();
    mxArray* text(const std::string& value);
    // A complex matrix (imaginary part zero) and a sparse one, for type checks.
    mxArray* complexMatrix(size_t rows, size_t columns);
    mxArray* sparseMatrix(size_t rows, size_t columns);
    // Cell array whose cells take ownership of the given arrays (made here).
    mxArray* cell(size_t rows, size_t columns, const std::vector<mxArray*>& cells);
    // 1 x 1 structure with the given fields (arrays made here).
    mxArray* structure(const std::vector<std::pair<std::string, mxArray*>>& fields);
    // rows x columns structure array: every element has the named fields;
    // values holds element 0's fields, then element 1's, ... (null: an empty
    // field, [] as the host shows it).
    mxArray* structArray(size_t rows, size_t columns, const std::vector<std::string>& names,
                         const std::vector<mxArray*>& values);
    // A real numeric array of another class ("single", "int32", "logical",
    // ...): read as numbers by mxGetScalar, but not double, so mxGetPr gives
    // no data.
    mxArray* numeric(const std::string& className, size_t rows, size_t columns,
                     const std::vector<double>& values);
    // A function handle: none of the classes above; mxGetScalar fails on it
    // as GNU Octave's does.
    mxArray* functionHandle();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

struct CallResult {
    bool failed = false;           // the module called mexErrMsgTxt
    std::string error;             // its message
    std::string printed;           // everything printed through mexPrintf
    bool wroteBeyondSlots = false; // an output slot past max(nlhs, 1) was written
    std::vector<mxArray*> outputs; // the max(nlhs, 1) slots (null if unset)

    CallResult() = default;
    CallResult(CallResult&&) noexcept;
    CallResult& operator=(CallResult&&) noexcept;
    ~CallResult(); // releases the output arrays
};

// Calls a gateway as the host would: plhs with room for max(nlhs, 1) arrays.
// Arrays created during a failed call are discarded, as a real host does.
CallResult call(Gateway gateway, int nlhs, const std::vector<const mxArray*>& args);

// Reading results.
std::vector<double> values(const mxArray* array);

} // namespace testhost
