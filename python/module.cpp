// facereel_tools._native: the C++ cores as Python functions. The package
// facereel_tools wraps them with type hints, defaults and docstrings.
#include "bindings.h"

PYBIND11_MODULE(_native, module)
{
    module.doc() = "Native part of facereel_tools; use the package, not this module.";
    bindFileFormats(module);
    bindUnitSelection(module);
    bindLinearPrediction(module);
}
