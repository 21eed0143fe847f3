#pragma once
#include <string>

// Reads a whole decimal number that fills the text: "12x", "" and values
// beyond the int range are refused. `minimum` bounds it from below.
bool parseWholeNumber(const std::string& text, int& value, long minimum);
