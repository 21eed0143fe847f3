#include "recording_names.h"

#include <cmath>
#include <map>

std::vector<double> recordingNameValues(const std::vector<RecordingName>& names)
{
    std::vector<double> values;
    values.reserve(names.size());
    bool anyText = false;
    for (const RecordingName& n : names)
        anyText = anyText || n.isText;
    if (!anyText) {
        for (const RecordingName& n : names)
            values.push_back(n.value);
        return values;
    }

    // std::map keys compare with <, under which -0.0 and 0.0 are one key,
    // exactly as == treats them.
    std::map<std::string, double> textIds;
    std::map<double, double> numberIds;
    double next = 1.0;
    for (const RecordingName& n : names) {
        if (n.isText) {
            auto it = textIds.emplace(n.text, next).first;
            if (it->second == next)
                next += 1.0;
            values.push_back(it->second);
        } else if (std::isnan(n.value)) {
            values.push_back(next);
            next += 1.0;
        } else {
            auto it = numberIds.emplace(n.value, next).first;
            if (it->second == next)
                next += 1.0;
            values.push_back(it->second);
        }
    }
    return values;
}
