#pragma once
// Small well-formed files of each format, built line by line so that a test
// can break exactly one line of them.
#include <string>
#include <vector>

// `count` lines "x y" with distinct values inside the coordinate limit.
std::string pointLines(int count);

// A mask line with the FAP numbers `active` (1-based) set.
std::string fapMaskLine(const std::vector<int>& active);

// A FAP file of `frames` frames carrying FAPs 3, 4 and 48 (value line
// "k 10k -k 7 ").
std::string fapFileText(int frames);

// `lines` gesture lines "a0 .. a7 position".
std::string gestureFileText(int lines);
