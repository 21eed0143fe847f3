#pragma once
#include <string>

// Reads a finite decimal number that fills the text: "", "2x", "nan" and
// "inf" are refused. The caller checks the range.
bool parseRealNumber(const std::string& text, double& value);
