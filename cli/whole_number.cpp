/*
 * Parses with strtol and writes value only once every check has passed.
 */
#include "cli/whole_number.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

bool parseWholeNumber(const std::string& text, int& value, long minimum)
{
    char* end = nullptr;
    // strtol does not clear errno, so an old ERANGE would refuse a good number.
    errno = 0;
    const long parsed = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end || errno == ERANGE || parsed < minimum || parsed < INT_MIN ||
        parsed > INT_MAX)
        return false;
    value = static_cast<int>(parsed);
    return true;
}
