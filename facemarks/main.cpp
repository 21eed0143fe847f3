// facemarks [--root DIR] [--sentence N] [--calibration-frame K] [--report FILE] VIDEO...
// facemarks [--root DIR] [--calibration-frame K] --list FILE
#include <cstdio>
#include <cstdlib>
#include <string>

#include "facemarks_inputs.h"
#include "facemarks_module.h"
#include "loader/heap_reuse.h"
#include "loader/program_module.h"

int main(int argc, char** argv)
{
    FacemarksOptions options;
    if (const char* model = std::getenv("FACEMARKS_MODEL"))
        options.model = model;
    std::string error;
    switch (parseFacemarksOptions(argc, argv, options, error)) {
    case FacemarksAction::Help:
        printFacemarksUsage(stdout);
        return 0;
    case FacemarksAction::Error:
        std::fprintf(stderr, "facemarks: %s\n", error.c_str());
        printFacemarksUsage(stderr);
        return 2;
    case FacemarksAction::Run:
        break;
    }
    // A missing model or video is named before dlib, OpenCV and FFmpeg are
    // loaded. In a batch a missing video fails its sentence only: the
    // run names it in its turn.
    if (const int status = options.batch.size() == 1 ? checkFacemarksInputs(options, stderr)
                                                      : checkFacemarksModel(options, stderr))
        return status;

    keepFreedMemoryForReuse();
    const auto run = reinterpret_cast<FacemarksRunModule>(
        loadProgramModule(kFacemarksModule, kFacemarksModuleEntry, error));
    if (!run) {
        std::fprintf(stderr, "facemarks: %s\n", error.c_str());
        return 1;
    }
    return run(&options);
}
