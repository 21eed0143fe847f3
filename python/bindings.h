#pragma once
// The pieces of the native module facereel_tools._native, one per area. Each
// converts Python and numpy values into the plain records of the C++ cores,
// checks them up front and raises a Python exception with a clear message.
#include <pybind11/pybind11.h>

void bindFileFormats(pybind11::module_& module);
void bindUnitSelection(pybind11::module_& module);
void bindLinearPrediction(pybind11::module_& module);
