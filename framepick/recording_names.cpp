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
    // The frames of one recording come one after the other: a text equal to
    // the one before has its id without a search.
    const std::string* lastText = nullptr;
    double lastTextId = 0.0;
    for (const RecordingName& n : names) {
        if (n.isText) {
            if (!lastText || n.text != *lastText) {
                auto it = textIds.try_emplace(n.text, next).first;
                if (it->second == next)
                    next += 1.0;
                lastText = &it->first;
                lastTextId = it->second;
            }
            values.push_back(lastTextId);
        } else if (std::isnan(n.value)) {
            values.push_back(next);
            next += 1.0;
        } else {
            auto it = numberIds.try_emplace(n.value, next).first;
            if (it->second == next)
                next += 1.0;
            values.push_back(it->second);
        }
    }
    return values;
}
