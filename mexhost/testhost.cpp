// The in-process test host. Behaviour follows MATLAB where hosts differ:
// mxGetPr of an empty matrix is null (GNU Octave returns a pointer; the
// integration tests cover that host).
#include "testhost.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

// One struct stands for all kinds of host value, and `kind` tells which members carry the content:
// `data` for Double, `text` for Char, `cells` for Cell, `names` with `values` for Struct. Integer
// and logical arrays are also of kind Double and differ only in `className`. Nested arrays are
// owned by their container and die with it.
struct mxArray_tag {
    enum Kind { Double, Char, Cell, Struct, FunctionHandle } kind = Double;
    size_t rows = 0;
    size_t columns = 0;
    bool complex = false;
    bool sparse = false;
    std::string className = "double"; // numeric arrays of another class: data, not double
    std::vector<double> data;
    std::string text;
    std::vector<std::unique_ptr<mxArray_tag>> cells;
    // Structures: element e's field f at values[e * names.size() + f].
    std::vector<std::string> names;
    // With three names, field 2 of element 1 is values[1 * 3 + 2], the sixth entry.
    std::vector<std::unique_ptr<mxArray_tag>> values;
};

namespace {

// The host's error exit travels as this exception up to testhost::call.
struct HostError {
    std::string message;
};

// What one gateway call leaves behind: its console text and the matrices it made. `created` owns
// those matrices until call() releases the ones found in output slots.
struct CallState {
    bool active = false;
    std::string printed;
    std::vector<std::unique_ptr<mxArray_tag>> created;
};

// The host functions are plain C functions with no context argument, so they reach the running
// call through this single static object. That is why only one call can be active at a time.
CallState& state()
{
    static CallState s;
    return s;
}

std::unique_ptr<mxArray_tag> makeDouble(size_t rows, size_t columns)
{
    auto a = std::make_unique<mxArray_tag>();
    a->rows = rows;
    a->columns = columns;
    a->data.assign(rows * columns, 0.0);
    return a;
}

} // namespace

extern "C" {

size_t mxGetM(const mxArray* a)
{
    return a->rows;
}
size_t mxGetN(const mxArray* a)
{
    return a->columns;
}
// Counts elements by the dimensions, not by stored entries: a 2 by 2 structure array with three
// fields gives 4, not 12.
size_t mxGetNumberOfElements(const mxArray* a)
{
    return a->rows * a->columns;
}

// Null for an empty matrix and for anything that is not of class double. An int32 or logical array
// keeps its values as doubles here only for convenience, so a module must not get to read them as
// double storage.
double* mxGetPr(const mxArray* a)
{
    if (a->kind != mxArray_tag::Double || a->className != "double" || a->data.empty())
        return nullptr;
    return const_cast<double*>(a->data.data());
}

// Reads the first element of any numeric or logical class, and 0 from an empty array. Text gives
// its first byte as a code, 65 for "A". Cells, structures and function handles end the call with a
// host error.
double mxGetScalar(const mxArray* a)
{
    switch (a->kind) {
    case mxArray_tag::Double:
        return a->data.empty() ? 0.0 : a->data[0];
    case mxArray_tag::Char:
        // Through unsigned char, so that bytes above 127 do not come out negative.
        return a->text.empty() ? 0.0 : double(static_cast<unsigned char>(a->text[0]));
    default:
        throw HostError {"mxGetScalar: argument is not numeric"};
    }
}

// The index counts from zero, and the returned pointer is borrowed: the cell array still owns the
// element.
mxArray* mxGetCell(const mxArray* a, size_t index)
{
    if (a->kind != mxArray_tag::Cell || index >= a->cells.size())
        return nullptr;
    return a->cells[index].get();
}

// Null covers a wrong kind, an index past the last element and an unknown name alike. With
// duplicate names the first one wins.
mxArray* mxGetField(const mxArray* a, size_t index, const char* name)
{
    if (a->kind != mxArray_tag::Struct || index >= a->rows * a->columns)
        return nullptr;
    for (size_t f = 0; f < a->names.size(); ++f)
        if (a->names[f] == name)
            return a->values[index * a->names.size() + f].get();
    return nullptr;
}

bool mxIsDouble(const mxArray* a)
{
    return a->kind == mxArray_tag::Double && a->className == "double";
}
// Logical arrays do not count as numeric, which is why isRealNumber asks for either class.
bool mxIsNumeric(const mxArray* a)
{
    return a->kind == mxArray_tag::Double && a->className != "logical";
}
bool mxIsLogical(const mxArray* a)
{
    return a->kind == mxArray_tag::Double && a->className == "logical";
}
bool mxIsChar(const mxArray* a)
{
    return a->kind == mxArray_tag::Char;
}
bool mxIsCell(const mxArray* a)
{
    return a->kind == mxArray_tag::Cell;
}
bool mxIsStruct(const mxArray* a)
{
    return a->kind == mxArray_tag::Struct;
}
bool mxIsComplex(const mxArray* a)
{
    return a->complex;
}
bool mxIsSparse(const mxArray* a)
{
    return a->sparse;
}

char* mxArrayToString(const mxArray* a)
{
    if (a->kind != mxArray_tag::Char)
        return nullptr;
    // Allocated with malloc to match the free in mxFree; the extra byte takes the terminating NUL
    // that c_str() supplies.
    char* s = static_cast<char*>(std::malloc(a->text.size() + 1));
    std::memcpy(s, a->text.c_str(), a->text.size() + 1);
    return s;
}

void mxFree(void* memory)
{
    std::free(memory);
}

int mxGetString(const mxArray* a, char* buffer, size_t length)
{
    if (a->kind != mxArray_tag::Char) {
        // The caller still gets a terminated, empty string when the array is not text.
        if (length > 0)
            buffer[0] = '\0';
        return 1;
    }
    // Tested before length - 1 is formed, which would wrap round to a huge size. With "abcd", a
    // buffer of 4 bytes receives "abc" and the result is 1; 5 bytes hold it all and give 0.
    if (length == 0)
        return 1;
    const size_t copied = std::min(a->text.size(), length - 1);
    std::memcpy(buffer, a->text.data(), copied);
    buffer[copied] = '\0';
    return copied < a->text.size() ? 1 : 0;
}

mxArray* mxCreateDoubleMatrix(size_t rows, size_t columns, mxComplexity complexity)
{
    // A host refuses a matrix it cannot hold with an error of the call (GNU
    // Octave: "out of memory or dimension too large for Octave's index type").
    constexpr size_t MOST = size_t(1) << 28;
    // Dividing the limit avoids an overflowing product, and the zero test avoids dividing by zero.
    // With two columns, up to 134217728 rows pass.
    if (columns != 0 && rows > MOST / columns)
        throw HostError {"out of memory or dimension too large for Octave's index type"};
    auto a = makeDouble(rows, columns);
    a->complex = complexity == mxCOMPLEX;
    mxArray* raw = a.get();
    // The raw pointer stays valid as the vector grows, because only the owning pointers move, not
    // the arrays.
    state().created.push_back(std::move(a));
    return raw;
}

int mexPrintf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list copy;
    // An argument list can be walked only once, so the measuring pass uses a copy and the
    // formatting pass the original.
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n > 0) {
        // One byte more than the text for the NUL that vsnprintf writes; the resize below drops it
        // again.
        std::string text(size_t(n) + 1, '\0');
        std::vsnprintf(&text[0], text.size(), format, args);
        text.resize(size_t(n));
        state().printed += text;
    }
    va_end(args);
    return n;
}

void mexErrMsgTxt(const char* message)
{
    // The exception holds its own copy of the text, since the message may sit in a stack buffer,
    // as in failWith, that is gone once the stack unwinds.
    throw HostError {message};
}

} // extern "C"

namespace testhost {

// Owns the arrays that the workspace hands out as raw pointers; they live until the workspace is
// destroyed, unless a container takes them over.
struct Workspace::Impl {
    std::vector<std::unique_ptr<mxArray_tag>> arrays;

    mxArray* keep(std::unique_ptr<mxArray_tag> a)
    {
        arrays.push_back(std::move(a));
        return arrays.back().get();
    }
    // Moves an array out of the workspace so that a container can own it. The raw pointer stays
    // usable, but the array can no longer be taken: using it in a second container throws.
    std::unique_ptr<mxArray_tag> take(mxArray* a)
    {
        auto it = std::find_if(arrays.begin(), arrays.end(), [a](auto& p) { return p.get() == a; });
        if (it == arrays.end())
            throw std::logic_error("testhost: array not owned by this workspace");
        auto owned = std::move(*it);
        arrays.erase(it);
        return owned;
    }
};

Workspace::Workspace()
    : impl_(std::make_unique<Impl>())
{
}
// Defined here, where Impl is a complete type, as unique_ptr needs in order to delete it.
Workspace::~Workspace() = default;

// Values run down the columns: for 2 by 3, {1, 2, 3, 4, 5, 6} puts 1 and 2 in the first column. A
// wrong count is a mistake in the test itself, so it throws logic_error rather than a host error.
mxArray* Workspace::matrix(size_t rows, size_t columns, const std::vector<double>& values)
{
    if (values.size() != rows * columns)
        throw std::logic_error("testhost: matrix size mismatch");
    auto a = makeDouble(rows, columns);
    a->data = values;
    return impl_->keep(std::move(a));
}
mxArray* Workspace::scalar(double value)
{
    return matrix(1, 1, {value});
}
mxArray* Workspace::row(const std::vector<double>& values)
{
    return matrix(1, values.size(), values);
}
mxArray* Workspace::column(const std::vector<double>& values)
{
    return matrix(values.size(), 1, values);
}
mxArray* Workspace::empty()
{
    return matrix(0, 0, {});
}

mxArray* Workspace::text(const std::string& value)
{
    auto a = std::make_unique<mxArray_tag>();
    a->kind = mxArray_tag::Char;
    // Empty text is 0 by 0, while "abc" is 1 by 3.
    a->rows = value.empty() ? 0 : 1;
    a->columns = value.size();
    a->text = value;
    return impl_->keep(std::move(a));
}

mxArray* Workspace::complexMatrix(size_t rows, size_t columns)
{
    auto a = makeDouble(rows, columns);
    a->complex = true;
    return impl_->keep(std::move(a));
}

mxArray* Workspace::sparseMatrix(size_t rows, size_t columns)
{
    auto a = makeDouble(rows, columns);
    a->sparse = true;
    return impl_->keep(std::move(a));
}

mxArray* Workspace::cell(size_t rows, size_t columns, const std::vector<mxArray*>& cells)
{
    if (cells.size() != rows * columns)
        throw std::logic_error("testhost: cell size mismatch");
    auto a = std::make_unique<mxArray_tag>();
    a->kind = mxArray_tag::Cell;
    a->rows = rows;
    a->columns = columns;
    for (mxArray* c : cells)
        a->cells.push_back(impl_->take(c));
    return impl_->keep(std::move(a));
}

mxArray* Workspace::structure(const std::vector<std::pair<std::string, mxArray*>>& fields)
{
    std::vector<std::string> names;
    std::vector<mxArray*> values;
    for (auto& f : fields) {
        names.push_back(f.first);
        values.push_back(f.second);
    }
    return structArray(1, 1, names, values);
}

// Values come element by element, with all fields of the first element before those of the second.
// A null entry becomes an empty 0 by 0 double.
mxArray* Workspace::structArray(size_t rows, size_t columns, const std::vector<std::string>& names,
                                const std::vector<mxArray*>& values)
{
    if (values.size() != rows * columns * names.size())
        throw std::logic_error("testhost: structure size mismatch");
    auto a = std::make_unique<mxArray_tag>();
    a->kind = mxArray_tag::Struct;
    a->rows = rows;
    a->columns = columns;
    a->names = names;
    for (mxArray* v : values)
        a->values.push_back(v ? impl_->take(v) : makeDouble(0, 0));
    return impl_->keep(std::move(a));
}

mxArray* Workspace::functionHandle()
{
    auto a = std::make_unique<mxArray_tag>();
    a->kind = mxArray_tag::FunctionHandle;
    a->rows = 1;
    a->columns = 1;
    return impl_->keep(std::move(a));
}

// Only the class name changes: values are stored as given, neither rounded nor limited to the
// class's range. The name "logical" makes the array logical instead of numeric.
mxArray* Workspace::numeric(const std::string& className, size_t rows, size_t columns,
                            const std::vector<double>& values)
{
    mxArray* a = matrix(rows, columns, values);
    a->className = className;
    return a;
}

CallResult::CallResult(CallResult&& o) noexcept
    : failed(o.failed)
    , error(std::move(o.error))
    , printed(std::move(o.printed))
    , wroteBeyondSlots(o.wroteBeyondSlots)
    , outputs(std::move(o.outputs))
{
    // The outputs are raw pointers that the result owns, so the source must be left with none, or
    // both destructors would delete them.
    o.outputs.clear();
}

CallResult& CallResult::operator=(CallResult&& o) noexcept
{
    // Assigning a result to itself would otherwise delete the very arrays it is about to keep.
    if (this != &o) {
        for (mxArray* a : outputs)
            delete a;
        failed = o.failed;
        error = std::move(o.error);
        printed = std::move(o.printed);
        wroteBeyondSlots = o.wroteBeyondSlots;
        outputs = std::move(o.outputs);
        o.outputs.clear();
    }
    return *this;
}

CallResult::~CallResult()
{
    for (mxArray* a : outputs)
        delete a;
}

// Runs one gateway as a host would: clears the shared state, offers the output slots, turns a host
// error into a failed result, and hands over the matrices the gateway stored. The caller owns them
// through the result.
CallResult call(Gateway gateway, int nlhs, const std::vector<const mxArray*>& args)
{
    CallState& s = state();
    if (s.active)
        throw std::logic_error("testhost: nested call");
    s = CallState {};
    s.active = true;

    // Guard slots past the room the host gives reveal writes beyond it.
    const size_t room = size_t(std::max(nlhs, 1));
    const size_t guard = 8;
    std::vector<mxArray*> slots(room + guard, nullptr);
    // A copy of the pointer list, so a gateway that changes its argument slots leaves the caller's
    // list alone.
    std::vector<const mxArray*> argv(args);

    CallResult result;
    try {
        gateway(nlhs, slots.data(), int(argv.size()), argv.empty() ? nullptr : argv.data());
    } catch (const HostError& e) {
        result.failed = true;
        result.error = e.message;
    }
    result.printed = std::move(s.printed);
    for (size_t i = room; i < slots.size(); ++i)
        if (slots[i])
            result.wroteBeyondSlots = true;

    // Hand over the arrays stored in the slots; discard everything else.
    result.outputs.assign(room, nullptr);
    // After an error the outputs stay null, whatever the gateway had stored before it failed.
    if (!result.failed) {
        for (size_t i = 0; i < room; ++i) {
            // Only matrices made during this call are handed over; a slot holding one of the
            // arguments gives null. Released entries stay in the list as null, so the test on p
            // keeps an empty slot from matching them. A matrix stored in two slots goes to the
            // first alone and is deleted once.
            auto it = std::find_if(s.created.begin(), s.created.end(),
                                   [&](auto& p) { return p && p.get() == slots[i]; });
            if (it != s.created.end())
                result.outputs[i] = it->release();
        }
    }
    // Frees the matrices that were not handed over and clears `active`, so the next call can
    // start.
    s = CallState {};
    return result;
}

// Returns a copy, which outlives the array. Integer and logical arrays are accepted too, being of
// kind Double.
std::vector<double> values(const mxArray* array)
{
    if (!array || array->kind != mxArray_tag::Double)
        throw std::logic_error("testhost: not a double array");
    return array->data;
}

} // namespace testhost
