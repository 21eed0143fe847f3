#pragma once
// The numeric argument conversion the bindings share: a real array (no
// complex numbers, no objects, no strings) as C-ordered doubles.
#include <string>

#include <pybind11/numpy.h>

using DoubleArray =
    pybind11::array_t<double, pybind11::array::c_style | pybind11::array::forcecast>;

// Booleans, integers and floats: the dtype kinds read as real numbers.
inline bool isRealKind(const pybind11::dtype& type)
{
    const char kind = type.kind();
    return kind == 'f' || kind == 'i' || kind == 'u' || kind == 'b';
}

// value as doubles; TypeError naming `what` when it is not an array of real numbers.
inline DoubleArray realArray(const pybind11::handle& value, const char* what)
{
    const pybind11::array any = pybind11::array::ensure(value);
    if (!any)
        throw pybind11::type_error(std::string(what) + " must be an array of real numbers");
    if (!isRealKind(any.dtype()))
        throw pybind11::type_error(std::string(what) + " must hold real numbers, not dtype " +
                                   std::string(pybind11::str(any.dtype())));
    return DoubleArray::ensure(any);
}
