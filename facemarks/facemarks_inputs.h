#pragma once
// The inputs facemarks needs before it loads anything: the shape model and the
// video exist. The program checks them before it loads its module, so a
// missing input is named at once; the run checks them again.
#include <cstdio>
#include <string>

#include "facemarks_options.h"

// Returns 0, or 1 after one failure line on `err`.
int checkFacemarksModel(const FacemarksOptions& options, FILE* err);
// The model and the sentence's video (options.video).
int checkFacemarksInputs(const FacemarksOptions& options, FILE* err);

// One failure line "facemarks: <text>" on `err`; returns 1, the status.
int facemarksFail(FILE* err, const char* format, ...) __attribute__((format(printf, 2, 3)));

// True when something exists at `path`.
bool fileExists(const std::string& path);
