/*
 * Matches one argument against a table of options and stores its value through the matching
 * entry's pointer, which is written only on success.
 */
#include "cli/text_option.h"

bool readTextOption(int argc, char** argv, int& i, std::initializer_list<TextOption> options,
                    std::string& error)
{
    const std::string arg = argv[i];
    const size_t equals = arg.find('=');
    // Without "=", equals is npos and substr takes the whole argument.
    const std::string name = arg.substr(0, equals);
    for (const TextOption& option : options) {
        if (name != option.name)
            continue;
        std::string value;
        if (equals != std::string::npos)
            value = arg.substr(equals + 1);
        else if (i + 1 < argc)
            value = argv[++i];
        // Both "--root=" and a final "--root" end here.
        if (value.empty()) {
            error = "option " + name + " needs a value";
            return false;
        }
        *option.value = value;
        return true;
    }
    error = "unknown option " + arg;
    return false;
}
