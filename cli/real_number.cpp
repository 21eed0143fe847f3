/*
 * Parses with strtod; value is overwritten even when the text is refused.
 */
#include "real_number.h"

#include <cmath>
#include <cstdlib>

bool parseRealNumber(const std::string& text, double& value)
{
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return !text.empty() && !*end && std::isfinite(value);
}
