#pragma once
#include <initializer_list>
#include <string>

// An option that takes a text value: "--name VALUE" or "--name=VALUE".
struct TextOption {
    const char* name; // with its dashes: "--root"
    std::string* value;
};

// Reads argv[i] (an argument that starts with "--") as one of `options`,
// moving i on past a value given as the next argument. False with `error`
// set ("unknown option ARG", "option NAME needs a value") when it is none of
// them or its value is missing or empty.
bool readTextOption(int argc, char** argv, int& i, std::initializer_list<TextOption> options,
                    std::string& error);
