#pragma once
// The heavy part of a program (the code that decodes and writes video, with
// OpenCV's video libraries and dlib behind it) lives in a module beside the
// program and is loaded only when a run needs it: the program's own start
// loads nothing but the C++ runtime, so --help, a bad option and a missing
// input are answered at once.
#include <string>

// Loads `<the program's directory>/<kModuleDirectory>/<module>.so` and returns
// the address of its function `entry`; null with one line in `error` (the
// path and the loader's reason) when the module or its entry cannot be
// loaded. The module stays loaded until the program ends.
void* loadProgramModule(const char* module, const char* entry, std::string& error);

// Where the modules are, from the directory of the running program: the same
// in the build tree (build/bin, build/lib/facereel-tools) and in an
// installed prefix (bin, lib/facereel-tools).
std::string programModulePath(const char* module);
