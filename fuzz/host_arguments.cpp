#include "host_arguments.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

// Byte format (every count is taken modulo its bound):
//   call   := nlhs%4 nrhs%9 array*
//   array  := kind%10 body
//     0 double matrix: rows%8 columns%64 number*      1 text: length%32 byte*
//     2 other class:   class%4 rows%4 columns%8 number*   (single int32 uint8 logical)
//     3 complex:       rows%4 columns%8               4 sparse: rows%4 columns%8
//     5 cell:          rows%3 columns%16 array*        6 struct: rows%3 columns%3
//                      fields%5 name* array* (element by element)
//     7 empty 0 x 0    8 scalar: number    9 function handle
//   number := tag; tag < 240: (tag - 20) / 2; 240 NaN, 241 +Inf, 242 -Inf,
//             243 -0, 244 1e308, 245 2147483647, 246 2147483648, 247 -2147483648,
//             else 8 bytes of a double
//   name   := one byte indexing the field-name table below
namespace {

const char* const FIELD_NAMES[] = {"center", "frames", "size", "mfcc", "name", "index", "x", ""};
const char* const CLASSES[] = {"single", "int32", "uint8", "logical"};

struct Reader {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
    int arrays = 0;         // arrays made so far
    std::size_t values = 0; // numbers made so far
    std::uint8_t byte() { return at < size ? data[at++] : 0; }
    double number()
    {
        const std::uint8_t tag = byte();
        if (tag < 240)
            return (double(tag) - 20.0) / 2.0;
        switch (tag) {
        case 240:
            return std::numeric_limits<double>::quiet_NaN();
        case 241:
            return std::numeric_limits<double>::infinity();
        case 242:
            return -std::numeric_limits<double>::infinity();
        case 243:
            return -0.0;
        case 244:
            return 1e308;
        case 245:
            return 2147483647.0;
        case 246:
            return 2147483648.0;
        case 247:
            return -2147483648.0;
        default: {
            std::uint8_t bytes[8];
            for (auto& b : bytes)
                b = byte();
            double v;
            std::memcpy(&v, bytes, sizeof v);
            return v;
        }
        }
    }
    std::vector<double> numbers(std::size_t count)
    {
        std::vector<double> v(count);
        for (double& x : v)
            x = number();
        values += count;
        return v;
    }
};

// Limits that keep one input small: deep nesting and huge counts add no
// paths, only time.
constexpr int MAX_DEPTH = 4;
constexpr int MAX_ARRAYS = 4000;
constexpr std::size_t MAX_VALUES = 1 << 16;

mxArray* decodeArray(Reader& in, testhost::Workspace& ws, int depth)
{
    ++in.arrays;
    const int kind = in.byte() % 10;
    if (in.arrays > MAX_ARRAYS || in.values > MAX_VALUES)
        return ws.empty();
    switch (kind) {
    case 0: {
        const std::size_t rows = in.byte() % 8, columns = in.byte() % 64;
        return ws.matrix(rows, columns, in.numbers(rows * columns));
    }
    case 1: {
        std::string text(in.byte() % 32, '\0');
        for (char& c : text)
            c = char(in.byte());
        return ws.text(text);
    }
    case 2: {
        const char* className = CLASSES[in.byte() % 4];
        const std::size_t rows = in.byte() % 4, columns = in.byte() % 8;
        return ws.numeric(className, rows, columns, in.numbers(rows * columns));
    }
    case 3: {
        const std::size_t rows = in.byte() % 4, columns = in.byte() % 8;
        return ws.complexMatrix(rows, columns);
    }
    case 4: {
        const std::size_t rows = in.byte() % 4, columns = in.byte() % 8;
        return ws.sparseMatrix(rows, columns);
    }
    case 5: {
        const std::size_t rows = in.byte() % 3, columns = in.byte() % 16;
        std::vector<mxArray*> cells;
        for (std::size_t i = 0; i < rows * columns; ++i)
            cells.push_back(depth < MAX_DEPTH ? decodeArray(in, ws, depth + 1) : ws.empty());
        return ws.cell(rows, columns, cells);
    }
    case 6: {
        const std::size_t rows = in.byte() % 3, columns = in.byte() % 3;
        const int fieldCount = in.byte() % 5;
        std::vector<std::string> names;
        for (int f = 0; f < fieldCount; ++f) {
            std::string name = FIELD_NAMES[in.byte() % 8];
            for (const std::string& n : names)
                if (n == name)
                    name = "f" + std::to_string(f); // field names are unique
            names.push_back(name);
        }
        std::vector<mxArray*> values;
        for (std::size_t i = 0; i < rows * columns * names.size(); ++i)
            values.push_back(depth < MAX_DEPTH ? decodeArray(in, ws, depth + 1) : ws.empty());
        return ws.structArray(rows, columns, names, values);
    }
    case 7:
        return ws.empty();
    case 9:
        return ws.functionHandle();
    default:
        return ws.scalar(in.numbers(1)[0]);
    }
}

} // namespace

HostCall decodeHostCall(const std::uint8_t* data, std::size_t size, testhost::Workspace& ws)
{
    Reader in {data, size};
    HostCall call;
    call.nlhs = in.byte() % 4;
    const int nrhs = in.byte() % 9;
    for (int i = 0; i < nrhs; ++i)
        call.args.push_back(decodeArray(in, ws, 0));
    return call;
}

void checkHostCall(const testhost::CallResult& result)
{
    if (result.wroteBeyondSlots) {
        std::fprintf(stderr, "the gateway wrote an output slot past max(nlhs, 1)\n");
        std::abort();
    }
    if (result.failed && result.error.empty()) {
        std::fprintf(stderr, "the gateway failed with an empty message\n");
        std::abort();
    }
    // The host's own failure of an operation (mxGetScalar of a function
    // handle, ...) means a gateway read an argument it had not checked: its
    // message names no argument.
    if (result.failed && result.error.rfind("mxGetScalar:", 0) == 0) {
        std::fprintf(stderr, "the gateway read an unchecked argument: %s\n", result.error.c_str());
        std::abort();
    }
}
